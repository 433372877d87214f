#include "cli/inputbytes.h"

#include <unistd.h>

#include "core/pictures/inputfile.h"

std::string InputNameOf(const std::string& name) { return name == "-" ? "standard input" : name; }

TStatus ReadInputBytes(const std::string& name, std::string& bytes) {
  if (name == "-") return ReadInputDescriptor(STDIN_FILENO, InputNameOf(name), bytes);
  return ReadInputFile(name, bytes);
}
