#include "patterninput.h"

#include "inputbytes.h"

TFileResult ReadPatternInput(const std::string& name, const TImageReading& reading,
                             TCellIndices& cells) {
  std::string bytes;
  if (TFileResult error = ReadInputBytes(name, bytes)) return error;
  if (name == "-" && bytes.empty()) {
    return TFileError{InputNameOf(name), TFileErrorKind::NotAPattern, "nothing to read"};
  }
  TFileResult error = DecodePatternInput(bytes, reading, cells);
  if (error) error->Path = InputNameOf(name);
  return error;
}
