// The --help texts: the program's manual, one per command.
#pragma once

#include <string_view>

extern const std::string_view ProgramHelp;
extern const std::string_view ConvertHelp;
extern const std::string_view TextHelp;
extern const std::string_view CheckHelp;
extern const std::string_view CountsHelp;
extern const std::string_view SendHelp;

// "speckwork-cli VERSION".
extern const std::string_view VersionText;
