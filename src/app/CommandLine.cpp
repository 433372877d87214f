#include "CommandLine.h"

namespace {

bool IsOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

std::optional<TStartAction> InformationOption(const std::string& argument) {
  if (argument == "--help" || argument == "-h") return TStartAction::Help;
  if (argument == "--version") return TStartAction::Version;
  return std::nullopt;
}

}  // namespace

TStartAction InformationRequest(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--") break;
    if (const auto action = InformationOption(arguments[i])) return *action;
  }
  return TStartAction::Run;
}

TStartRequest ParseStartArguments(const std::vector<std::string>& arguments) {
  TStartRequest request;
  bool options = true;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && IsOption(argument)) {
      if (const auto action = InformationOption(argument)) {
        request.Action = *action;
        return request;
      }
      request.Action = TStartAction::Error;
      request.Message = "unknown option '" + argument + "'";
      return request;
    } else if (!request.File) {
      request.File = argument;
    }
  }
  return request;
}

std::string HelpText() {
  return "Usage: speckwork [OPTION]... [FILE]\n"
         "Paint 32 x 32 dot patterns for RGB LED dot-matrix displays and save them as\n"
         "a data file (.dat) and a C initializer of bit masks (.txt).\n"
         "\n"
         "FILE, a pattern data file, is opened at start as File > open opens it.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --         end of options: what follows is a file name\n"
         "\n"
         "Qt's options work as well, for example -platform offscreen or -style fusion.\n"
         "Keys: Ctrl+O open, Ctrl+S save over the file last opened, Ctrl+Shift+S save as.\n"
         "A pattern data file dropped on the window is opened.\n";
}

std::string VersionText() { return std::string("speckwork ") + SPECKWORK_VERSION + "\n"; }
