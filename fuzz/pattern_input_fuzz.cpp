// Fuzz target for the readers the core puts in front of the data reader for
// speckwork-cli: the pattern text reader and the PNG reader, reached the way the
// program reaches them, through DecodePatternInput, which tells the kinds apart
// by content. The
// first byte chooses how an image is read (0 exact, 1 --nearest, 2 --fit, 3 both);
// the rest is the input. For every input it checks that
//  - the input is never read past its end (a heap block of exactly its size),
//  - a refusal is NotAPattern with a reason, a text refusal naming its line,
//  - every accepted input gives cells inside the palette,
//  - an accepted text gives masks that the window's writer writes back as the
//    same masks,
//  - an accepted 32 x 32 image read exactly gives cells that, drawn as a PNG by
//    the program's own writer, read back the same.
// Any broken check aborts, which libFuzzer and the corpus replay both report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/cellsamples.h"
#include "core/formats/patterntext.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/inputkind.h"
#include "core/pictures/pictureinput.h"
#include "core/pictures/pngwrite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size, const std::string& detail = {}) {
  std::fprintf(stderr, "pattern input: %s (input of %zu bytes)%s%s\n", what, size,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

void CheckText(std::string_view input, std::size_t size) {
  TPatternMasks masks;
  if (ParsePatternText(input, masks)) return;
  const TCellIndices cells = CellsOfMasks(masks);
  const std::string written = PatternBytesOf(cells, masks.Form == TTextForm::Mono).Text;
  TPatternMasks again;
  if (TStatus error = ParsePatternText(written, again)) {
    Fail("the writer's text was refused", size, error->Reason);
  }
  if (!(again == masks)) Fail("the text written from the cells has other masks", size);
}

void CheckImageRoundTrip(const TCellGrid& cells, std::size_t size) {
  std::string png;
  if (TStatus error = EncodePng(FrameThumbnail(cells, 1), png)) {
    Fail("the cells could not be written as a PNG", size, error->Reason);
  }
  TCellGrid back;
  if (TStatus error = DecodePatternInput(png, TImageReading{}, back)) {
    Fail("the PNG written from the cells was refused", size, error->Reason);
  }
  if (back != cells) Fail("the PNG written from the cells reads back otherwise", size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::unique_ptr<char[]> block(new char[size - 1 == 0 ? 1 : size - 1]);
  if (size > 1) std::memcpy(block.get(), data + 1, size - 1);
  const std::string_view input(block.get(), size - 1);
  const TImageReading reading{(data[0] & 1) != 0, (data[0] & 2) != 0};

  TCellGrid cells;
  cells.fill(0xFF);
  const TInputKind kind = KindOfInput(input);
  const TStatus error = DecodePatternInput(input, reading, cells);
  if (error) {
    if (error->Reason.empty()) Fail("refused without a reason", size);
    if (error->Kind != TErrorKind::NotAPattern) Fail("refused as something else", size);
    if (kind == TInputKind::Text && error->Reason.rfind("line ", 0) != 0) {
      Fail("a text refusal names no line", size, error->Reason);
    }
    return 0;
  }
  for (const std::uint8_t cell : cells) {
    if (cell > BlackIndex) Fail("decoded a cell outside the palette", size);
  }
  if (kind == TInputKind::Text) CheckText(input, size);
  if (kind == TInputKind::Png) CheckImageRoundTrip(cells, size);
  return 0;
}
