#include "patterninput.h"

#include "inputbytes.h"
#include "inputkind.h"
#include "patterntext.h"
#include "pngread.h"

TFileResult DecodePatternInput(std::string_view bytes, const TImageReading& reading,
                               TCellIndices& cells) {
  const TInputKind kind = KindOfInput(bytes);
  if (kind != TInputKind::Data && bytes.size() > MaxInputSize) {
    return TFileError{{},
                      TFileErrorKind::NotAPattern,
                      "the input holds more than 16 MiB; no pattern text or image does"};
  }
  switch (kind) {
    case TInputKind::Text:
      return DecodePatternText(bytes, cells);
    case TInputKind::Png: {
      TRgbaImage image;
      const auto checkSize = [&](int width, int height) {
        return RefusedImageSize(width, height, reading);
      };
      if (TFileResult error = DecodePng(bytes, checkSize, image)) return error;
      return CellsOfImage(image, reading, cells);
    }
    case TInputKind::Data:
      break;
  }
  return DecodePattern(bytes, cells);
}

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
