#include "app/CommandLine.h"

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

TResult<TStartRequest> ParseStartArguments(const std::vector<std::string>& arguments) {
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
      return InvalidArgument("unknown option '" + argument + "'");
    } else if (!request.File) {
      request.File = argument;
    }
  }
  return request;
}

std::string HelpText() {
  return "Usage: speckwork [OPTION]... [FILE]\n"
         "Paint 32 x 32 dot patterns for RGB LED dot-matrix displays and save them as\n"
         "a data file (.dat) and a C initializer of bit masks (.txt); keep frames of an\n"
         "animation and save them as an animated GIF (.gif).\n"
         "\n"
         "FILE is opened at start as File > open opens it: a pattern data file into\n"
         "the field, an animated GIF as the frames of the animation.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --         end of options: what follows is a file name\n"
         "\n"
         "Qt's own options work as well, for example -platform offscreen or -style fusion.\n"
         "Keys: Ctrl+O open, Ctrl+S save over the file last opened, Ctrl+Shift+S save as.\n"
         "Frame menu: Ctrl+T frames window, Alt+N add, Alt+D duplicate, Alt+Del delete,\n"
         "  , or Page Up previous, . or Page Down next, Enter play or stop, F3 onion skin,\n"
         "  Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo, Ctrl+Alt+O open a GIF,\n"
         "  Ctrl+Alt+S save the GIF, Ctrl+Alt+Shift+S save the GIF as.\n"
         "  The keys work once the field has the keyboard focus: click or paint on it.\n"
         "A pattern data file or GIF dropped on the window is opened.\n";
}

std::string VersionText() { return std::string("speckwork ") + SPECKWORK_VERSION + "\n"; }
