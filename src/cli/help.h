// The --help texts: the program's manual, one per command.
#pragma once

#include <string_view>

std::string_view ProgramHelp();
std::string_view ConvertHelp();
extern const std::string_view TextHelp;
extern const std::string_view CheckHelp;
extern const std::string_view CountsHelp;
std::string_view SendHelp();
std::string_view WiringHelp();
std::string_view DeviceHelp();

// "speckwork-cli VERSION".
extern const std::string_view VersionText;
