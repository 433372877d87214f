// Fuzz target for the readers the core puts in front of the data reader for
// speckwork-cli: the pattern text reader and the PNG reader, reached the way the
// program reaches them, through DecodePatternInput, which tells the kinds apart
// by content. The first nine bytes are the options that choose how an image is
// read and what --crop takes of it (size_options.h); the rest is the input. For
// every input it checks that
//  - the input is never read past its end (a heap block of exactly its size),
//  - the reading options are taken as speckwork-cli takes them: a --display of
//    a frame's size with --fit, every other refused with a reason,
//  - a refusal is NotAPattern with a reason, a text refusal naming its line,
//  - every accepted input gives cells inside the palette, an image's inside the
//    colours its reading chooses among,
//  - an accepted text gives masks that the window's writer writes back as the
//    same masks, and 32 x 32 cells,
//  - an accepted image is of its own size, or, fitted, exactly the display's
//    (a 257 x 257 field picture 32 x 32 either way), and its cells of any size,
//    written as a PNG and as a GIF by the program's own writers, read back the
//    same,
//  - --crop is taken exactly for a frame's size at offsets that can be read,
//    and then for a part within the frame, whose cells are the frame's at the
//    offset; every refusal is a reason,
//  - appending a frame of another size to the picture's is refused naming both
//    sizes, and one of its own size is appended.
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
#include "size_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

void Fail(const char* what, std::size_t size, const std::string& detail) {
  std::fprintf(stderr, "pattern input: %s (input of %zu bytes)%s%s\n", what, size,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

namespace {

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

// The size of an image libpng took: its IHDR's width and height.
TGridSize PngSize(std::string_view png) {
  const auto number = [&](std::size_t at) {
    int value = 0;
    for (std::size_t n = at; n < at + 4; ++n)
      value = value << 8 | static_cast<std::uint8_t>(png[n]);
    return value;
  };
  return TGridSize{number(16), number(20)};
}

void CheckImage(const TSizeOptions& options, const TImageReading& reading, std::string_view input,
                const TCellGrid& cells, std::size_t size) {
  const TGridSize own = PngSize(input);
  const bool field = IsFieldPicture(own.Width, own.Height);
  const TGridSize expected = field ? FieldGridSize : reading.Fit ? reading.Display : own;
  if (cells.Size() != expected) {
    Fail("an image was read at another size", size,
         SizeText(own) + " read as " + SizeText(cells.Size()) + ", not " + SizeText(expected));
  }
  if (!CellsWithin(cells, PaletteChoiceOf(reading))) {
    Fail("an image's cell is a colour its reading does not choose", size);
  }
  const std::string png = CheckPngRoundTrip(cells, size);
  TAnimation animation;
  animation.Frames.push_back({cells, 100});
  CheckGifRoundTrip(animation, size);

  // A frame of its own size joins it, one of another size does not.
  TAnimation joined = animation;
  std::optional<int> loopCount;
  if (TStatus error = AppendInputFrames(png, TImageReading{}, 100, joined, loopCount)) {
    Fail("a frame of the picture's own size was not appended", size, error->Reason);
  }
  if (joined.Frames.size() != 2 || joined.Frames[1] != animation.Frames[0]) {
    Fail("the frame appended is not the picture's", size);
  }
  CheckOtherSizeRefused(animation, size);

  CheckCrop(options, animation, size);
  if (options.HasCrop()) CheckGifRoundTrip(animation, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t used = 0;
  const TSizeOptions options = SizeOptionsOf(data, size, used);
  const std::unique_ptr<char[]> block(new char[size - used == 0 ? 1 : size - used]);
  if (size > used) std::memcpy(block.get(), data + used, size - used);
  const std::string_view input(block.get(), size - used);
  const TImageReading reading = ReadingOf(options, size);

  TCellGrid cells(TGridSize{3, 2}, 0xFF);
  const TCellGrid before = cells;
  const TInputKind kind = KindOfInput(input);
  const TStatus error = DecodePatternInput(input, reading, cells);
  if (error) {
    if (error->Reason.empty()) Fail("refused without a reason", size);
    if (error->Kind != TErrorKind::NotAPattern) Fail("refused as something else", size);
    if (kind == TInputKind::Text && error->Reason.rfind("line ", 0) != 0) {
      Fail("a text refusal names no line", size, error->Reason);
    }
    if (cells != before) Fail("a refused input changed the cells", size);
    return 0;
  }
  for (const std::uint8_t cell : cells) {
    if (cell > BlackIndex) Fail("decoded a cell outside the palette", size);
  }
  if (kind != TInputKind::Png && cells.Size() != FieldGridSize) {
    Fail("a pattern was read at another size than the field's", size, SizeText(cells.Size()));
  }
  if (kind == TInputKind::Text) CheckText(input, size);
  if (kind == TInputKind::Png) CheckImage(options, reading, input, cells, size);
  return 0;
}
