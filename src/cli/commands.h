// The commands of speckwork-cli. Each takes the words after its name and returns
// the exit status (see status.h).
#pragma once

#include <span>
#include <string>

int RunConvert(std::span<const std::string> words);
int RunText(std::span<const std::string> words);
int RunCheck(std::span<const std::string> words);
int RunCounts(std::span<const std::string> words);
int RunSend(std::span<const std::string> words);
