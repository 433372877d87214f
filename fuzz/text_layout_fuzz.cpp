// Fuzz target for text on a display of any size: random bytes as UTF-8 text,
// laid out in the small BDF font the text tests write (tests/text_test_font.h),
// standing or scrolling with options taken from the first bytes:
//   byte 0: bit 0 scrolls, bits 1-2 the direction, bit 3 loops, bits 4-5 and
//           6-7 the horizontal and vertical alignment (3 reads as the first)
//   byte 1: the step: below 224, 1 + byte % 32; from 224, byte - 232, so
//           steps out of range (-8..0) are tried too
//   byte 2: the gap, 0..255
//   byte 3: the colour (low nibble) and background (high nibble), 0..15
//   bytes 4 and 5: the display's width and height, each byte + 1 (1..256)
// and the rest is the text. For every input it checks that
//  - a refusal is NotAPattern with a reason, and invalid UTF-8 names a byte
//    inside the text;
//  - text that decodes is the same bytes again when encoded;
//  - the layout's size from the glyphs' metrics is the size of the block drawn,
//    and a glyph is rendered only for a text that is drawn;
//  - standing text is one frame of the display's size that lights exactly the
//    dots of the laid-out text, in its colour on its background, and nothing
//    else, and is refused only when the text is wider or higher than the display;
//  - a scroll has 1 to MaxAnimationFrames frames, all of the display's size and
//    MaxAnimationDots dots at most together, of the colour and background only,
//    each with the delay asked; its step is no longer than the display along it
//    and the text no broader than the display across it; entering and leaving,
//    its last frame is background only; looping, the frame after the last would
//    be the first.
// Any broken check aborts, which libFuzzer and the corpus replay both report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/text/font.h"
#include "core/text/textlayout.h"
#include "text_test_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "text layout: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

const TFont& Font() {
  static const TFont font = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("speckwork-text-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = WriteTestFont(folder);
    TResult<TFont> opened = OpenFontFile(file, 8);
    std::filesystem::remove_all(folder);
    if (!opened.Ok()) Fail("the test font does not open", opened.Error()->Reason);
    return std::move(opened).Value();
  }();
  return font;
}

void CheckRefusal(const TStatus& error, std::string_view text) {
  if (!error || error->Kind != TErrorKind::NotAPattern || error->Reason.empty()) {
    Fail("a refusal is not NotAPattern with a reason", error ? error->Reason : "");
  }
  const std::string& reason = error->Reason;
  if (reason.rfind("invalid UTF-8 at byte ", 0) == 0) {
    const unsigned long offset = std::strtoul(reason.c_str() + 22, nullptr, 10);
    if (offset >= text.size()) Fail("invalid UTF-8 names a byte past the text", reason);
  }
}

int Lit(const TTextBlock& block) {
  int lit = 0;
  for (const std::uint8_t dot : block.Ink) lit += dot;
  return lit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint8_t mode = data[0];
  const TGridSize display{data[4] + 1, data[5] + 1};
  const std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
  const TFont& font = Font();
  const auto horizontal = static_cast<THorizontalAlign>(((mode >> 4) & 3) % 3);
  const auto vertical = static_cast<TVerticalAlign>(((mode >> 6) & 3) % 3);
  const TTextColours colours{static_cast<std::uint8_t>(data[3] & 15),
                             static_cast<std::uint8_t>(data[3] >> 4)};
  const bool coloursOk = colours.Colour <= 8 && colours.Background <= 8;

  TResult<std::u32string> decoded = DecodeText(text);
  if (decoded.Ok()) {
    std::string again;
    for (const char32_t c : decoded.Value()) again += Utf8Of(c);
    if (again != text) Fail("decoded text does not encode back to its bytes");
  } else {
    CheckRefusal(decoded.Error(), text);
  }

  const std::size_t renderedBefore = font.RenderedGlyphs();
  TResult<TTextLayout> layout = ArrangeText(font, text, horizontal);
  if (font.RenderedGlyphs() != renderedBefore) Fail("laying text out rendered a glyph");
  TResult<TTextBlock> block = LayOutText(font, text, horizontal);
  if (!block.Ok()) {
    CheckRefusal(block.Error(), text);
    if (layout.Ok()) Fail("a text laid out from its metrics is not drawn", block.Error()->Reason);
  } else if (block.Value().Ink.size() !=
             static_cast<std::size_t>(block.Value().Width) * block.Value().Height) {
    Fail("the block's dots do not match its size");
  } else if (!layout.Ok() || layout.Value().Width != block.Value().Width ||
             layout.Value().Height != block.Value().Height) {
    Fail("the block drawn is not the size its layout gave");
  }

  if ((mode & 1) == 0) {
    TStandingText options{horizontal, vertical, colours, display};
    TResult<TCellGrid> cells = StandingText(font, text, options);
    if (!cells.Ok()) {
      CheckRefusal(cells.Error(), text);
      if (block.Ok() && coloursOk && block.Value().Width <= display.Width &&
          block.Value().Height <= display.Height) {
        Fail("standing text that fits the display is refused", cells.Error()->Reason);
      }
      return 0;
    }
    if (!block.Ok() || !coloursOk) Fail("standing text accepted what layout or colours refuse");
    if (cells.Value().Size() != display) Fail("standing text is not the display's size");
    int lit = 0;
    for (const std::uint8_t cell : cells.Value()) {
      if (cell != colours.Colour && cell != colours.Background) Fail("a cell of another colour");
      lit += cell == colours.Colour;
    }
    if (colours.Colour != colours.Background && lit != Lit(block.Value())) {
      Fail("standing text lights other dots than the text has");
    }
    return 0;
  }

  TScrollingText options;
  options.Direction = static_cast<TScrollDirection>((mode >> 1) & 3);
  options.Step =
      data[1] < 224 ? 1 + data[1] % MaxScrollStep : data[1] - 224 - 8;  // some out of range
  if ((mode & 8) != 0) options.Gap = data[2];
  options.DelayMs = 20 + 10 * (data[2] % 4);
  options.Horizontal = horizontal;
  options.Vertical = vertical;
  options.Colours = colours;
  options.Display = display;
  TResult<TAnimation> scrolled = ScrollingText(font, text, options);
  if (!scrolled.Ok()) {
    CheckRefusal(scrolled.Error(), text);
    return 0;
  }
  const bool horizontalScroll =
      options.Direction == TScrollDirection::Left || options.Direction == TScrollDirection::Right;
  const int along = horizontalScroll ? display.Width : display.Height;
  if (!block.Ok() || !coloursOk || options.Step < 1 || options.Step > MaxScrollStep ||
      options.Step > along) {
    Fail("a scroll accepted what layout, colours or its step refuse");
  }
  if ((horizontalScroll ? block.Value().Height : block.Value().Width) >
      (horizontalScroll ? display.Height : display.Width)) {
    Fail("a scroll accepted a text broader than the display");
  }
  const TAnimation& animation = scrolled.Value();
  if (animation.Frames.empty() || animation.Frames.size() > MaxAnimationFrames ||
      animation.Frames.size() * display.Dots() > MaxAnimationDots) {
    Fail("a scroll's frame count is out of range", std::to_string(animation.Frames.size()));
  }
  if (AnimationProblem(animation)) Fail("a scroll is not an animation that can be written");
  for (const TAnimationFrame& frame : animation.Frames) {
    if (frame.DelayMs != options.DelayMs) Fail("a frame's delay is not the one asked");
    if (frame.Cells.Size() != display) Fail("a frame is not the display's size");
    for (const std::uint8_t cell : frame.Cells) {
      if (cell != colours.Colour && cell != colours.Background) Fail("a cell of another colour");
    }
  }
  if (!options.Gap) {
    for (const std::uint8_t cell : animation.Frames.back().Cells) {
      if (cell != colours.Background) Fail("the last frame still shows the text");
    }
    return 0;
  }
  // Looping: the first frame is the last moved on by one step.
  const TCellGrid& first = animation.Frames.front().Cells;
  const TCellGrid& last = animation.Frames.back().Cells;
  const int step = options.Step;
  for (int y = 0; y < display.Height; ++y) {
    for (int x = 0; x < display.Width; ++x) {
      int fromX = x, fromY = y;
      switch (options.Direction) {
        case TScrollDirection::Left:
          fromX = x + step;
          break;
        case TScrollDirection::Right:
          fromX = x - step;
          break;
        case TScrollDirection::Up:
          fromY = y + step;
          break;
        case TScrollDirection::Down:
          fromY = y - step;
          break;
      }
      if (fromX < 0 || fromY < 0 || fromX >= display.Width || fromY >= display.Height) continue;
      if (first.At(x, y) != last.At(fromX, fromY)) {
        Fail("a looping scroll's first frame does not follow its last");
      }
    }
  }
  return 0;
}
