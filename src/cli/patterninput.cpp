#include "cli/patterninput.h"

#include "cli/inputbytes.h"

TStatus ReadPatternInput(const std::string& name, const TImageReading& reading, TCellGrid& cells) {
  std::string bytes;
  if (TStatus error = ReadInputBytes(name, bytes)) return error;
  if (name == "-" && bytes.empty()) {
    return TError{InputNameOf(name), TErrorKind::NotAPattern, "nothing to read"};
  }
  TStatus error = DecodePatternInput(bytes, reading, cells);
  if (error) error->Path = InputNameOf(name);
  return error;
}
