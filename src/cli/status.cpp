#include "status.h"

#include <iostream>

int ReportFailure(TExitStatus status, const std::string& file, const std::string& reason) {
  std::cerr << ProgramName << ": " << file << ": " << reason << '\n';
  return status;
}

int ReportUsage(std::string_view command, const std::string& message) {
  std::cerr << ProgramName << ": " << message << '\n'
            << "Try '" << ProgramName << (command.empty() ? "" : " ") << command
            << " --help' for more information.\n";
  return ExitUsage;
}
