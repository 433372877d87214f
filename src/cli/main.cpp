// speckwork-cli: the pattern formats from the command line, over the same core
// as the window.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/status.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) return ReportUsage({}, "a command is needed: convert, check, counts or send");
  const std::string& command = words[0];
  const std::span<const std::string> rest(words.begin() + 1, words.end());
  if (command == "convert") return RunConvert(rest);
  if (command == "text") return RunText(rest);
  if (command == "check") return RunCheck(rest);
  if (command == "counts") return RunCounts(rest);
  if (command == "send") return RunSend(rest);
  if (command == "wiring") return RunWiring(rest);
  if (command == "--help" || command == "-h") return PrintStandardOutput(ProgramHelp);
  if (command == "--version") return PrintStandardOutput(VersionText);
  return ReportUsage({}, "unknown command '" + command + "': convert, check, counts or send");
}
