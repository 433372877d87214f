// Exit statuses of speckwork-cli, and the one way its errors reach standard error.
#pragma once

#include <string>
#include <string_view>

enum TExitStatus : int {
  ExitSuccess = 0,    // done; `check` found the pair in agreement
  ExitDifferent = 1,  // `check` found a difference
  ExitUsage = 2,      // the command line is wrong
  ExitInput = 3,      // the input could not be read or was refused
  ExitOutput = 4,     // the output could not be written
  ExitTarget = 5,     // `send`: the target could not be reached or took no frame
  ExitTooLarge = 6,   // the output would pass what one command writes or draws (outputbudget.h)
};

inline constexpr std::string_view ProgramName = "speckwork-cli";

// Writes `text` to standard error as it is. The program's messages go through
// stdio rather than iostreams: a program that includes no <iostream> starts
// without setting up the standard streams and their locale, which took about
// 0.1 million instructions and 18 page faults of each run.
void PrintStandardError(std::string_view text);

// Prints "speckwork-cli: FILE: reason" and returns `status`.
int ReportFailure(TExitStatus status, const std::string& file, const std::string& reason);

// Prints "speckwork-cli: message" and a line pointing to `command`'s --help;
// returns ExitUsage. `command` is empty for the program itself.
int ReportUsage(std::string_view command, const std::string& message);
