#include "cli/status.h"

#include <cstdio>

void PrintStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int ReportFailure(TExitStatus status, const std::string& file, const std::string& reason) {
  PrintStandardError(std::string(ProgramName) + ": " + file + ": " + reason + "\n");
  return status;
}

int ReportUsage(std::string_view command, const std::string& message) {
  PrintStandardError(std::string(ProgramName) + ": " + message + "\nTry '" +
                     std::string(ProgramName) + (command.empty() ? "" : " ") +
                     std::string(command) + " --help' for more information.\n");
  return ExitUsage;
}
