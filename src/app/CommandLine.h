// The program's command line: `speckwork [OPTION]... [FILE]`. Qt's own options
// (-platform, -style, ...) are taken out by Qt before the rest is read, so the
// arguments are looked at twice: for --help and --version before any window
// system is touched, and for the file once Qt has had its options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

enum class TStartAction { Run, Help, Version };

struct TStartRequest {
  TStartAction Action = TStartAction::Run;
  std::optional<std::string> File;  // the first argument that is no option
};

// The arguments as main receives them, the program's name first: Help or
// Version when --help/-h or --version comes before any "--"; Run otherwise,
// since anything else may be one of Qt's options.
TStartAction InformationRequest(const std::vector<std::string>& arguments);

// The arguments Qt left, the program's name first. Options end at "--"; "-"
// and every argument after "--" is a file name; only the first file name is
// opened and further ones are passed over. An option this program does not know
// is refused as InvalidArgument, the option named in the reason.
TResult<TStartRequest> ParseStartArguments(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();
