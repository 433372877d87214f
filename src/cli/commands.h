// The commands of speckwork-cli in one table: main() dispatches on it, the usage
// errors name its commands and the program's --help lists them with their
// summaries, so a command added here is known everywhere at once.
#pragma once

#include <span>
#include <string>
#include <string_view>

int RunConvert(std::span<const std::string> words);
int RunText(std::span<const std::string> words);
int RunCheck(std::span<const std::string> words);
int RunCounts(std::span<const std::string> words);
int RunSend(std::span<const std::string> words);
int RunWiring(std::span<const std::string> words);
int RunDevice(std::span<const std::string> words);

struct TCommand {
  std::string_view Name;
  // Takes the words after the command's name and returns the exit status (status.h).
  int (*Run)(std::span<const std::string> words);
  // The program's --help says this beside the name, each line after the first
  // indented to line up with the first.
  std::string_view Summary;
};

// Every command, in the order the help lists them.
extern const std::span<const TCommand> Commands;

// "convert, text, check, counts, send, wiring or device".
std::string CommandNames();
