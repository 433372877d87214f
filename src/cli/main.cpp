// speckwork-cli: the pattern formats from the command line, over the same core
// as the window.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/status.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) return ReportUsage({}, "a command is needed: " + CommandNames());
  const std::string& name = words[0];
  const std::span<const std::string> rest(words.begin() + 1, words.end());
  for (const TCommand& command : Commands) {
    if (name == command.Name) return command.Run(rest);
  }
  if (name == "--help" || name == "-h") return PrintStandardOutput(ProgramHelp());
  if (name == "--version") return PrintStandardOutput(VersionText);
  return ReportUsage({}, "unknown command '" + name + "': " + CommandNames());
}
