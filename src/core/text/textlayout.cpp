// Text laid out in lines, and the text standing in the field.
#include "core/text/textlayout.h"

#include <algorithm>
#include <cstdint>

#include "core/listtext.h"

namespace {

// Where a glyph goes: its ink's top-left dot against the line's pen origin.
struct TPlaced {
  const TGlyph* Glyph;
  std::int64_t X;  // from the line's pen origin
};

struct TLine {
  std::vector<TPlaced> Glyphs;
  std::int64_t Left = 0;   // the box's left, against the pen origin (0 or less)
  std::int64_t Right = 0;  // the box's right: the pen's end or the ink's
};

// The character as a message names it: its code point and, when it shows, itself.
std::string CharacterText(char32_t c) {
  if (c <= 0x20) return CodePointText(c);
  return CodePointText(c) + " '" + Utf8Of(c) + "'";
}

TError Lacking(const TFont& font, char32_t c) {
  const std::vector<std::string> families = FamiliesWithCharacter(c);
  std::string where;
  if (families.empty()) {
    where = "no installed font has it";
  } else {
    constexpr std::size_t kNamed = 8;
    std::vector<std::string> named(families.begin(),
                                   families.begin() + std::min(families.size(), kNamed));
    if (families.size() > kNamed)
      named.push_back(std::to_string(families.size() - kNamed) + " more");
    where = "installed fonts that have it: " + ListText(named, "and");
  }
  return TError(TErrorKind::NotAPattern,
                CharacterText(c) + " is not in " + font.Family() + "; " + where);
}

std::int64_t Aligned(std::int64_t room, THorizontalAlign align) {
  switch (align) {
    case THorizontalAlign::Left:
      return 0;
    case THorizontalAlign::Centre:
      return room / 2;
    case THorizontalAlign::Right:
      return room;
  }
  return 0;
}

}  // namespace

TResult<TTextBlock> LayOutText(const TFont& font, std::string_view utf8, THorizontalAlign align) {
  TResult<std::u32string> decoded = DecodeText(utf8);
  if (!decoded.Ok()) return *decoded.Error();
  const std::u32string& text = decoded.Value();

  std::vector<TLine> lines(1);
  // The block's rows against the first line's top: every line box, and ink.
  const std::int64_t lineHeight = font.LineHeight();
  std::int64_t top = 0;
  std::int64_t bottom = 0;
  std::int64_t pen = 0;
  for (const char32_t c : text) {
    if (c == U'\n') {
      lines.emplace_back();
      pen = 0;
      continue;
    }
    const TGlyph* glyph = font.Glyph(c);
    if (glyph == nullptr) return Lacking(font, c);
    TLine& line = lines.back();
    line.Glyphs.push_back({glyph, pen});
    if (glyph->Width > 0 && glyph->Height > 0) {
      line.Left = std::min<std::int64_t>(line.Left, pen + glyph->Left);
      line.Right = std::max<std::int64_t>(line.Right, pen + glyph->Left + glyph->Width);
      const std::int64_t lineTop = static_cast<std::int64_t>(lines.size() - 1) * lineHeight;
      const std::int64_t inkTop = lineTop + font.Ascent() - glyph->Top;
      top = std::min(top, inkTop);
      bottom = std::max(bottom, inkTop + glyph->Height);
    }
    pen += glyph->Advance;
    line.Right = std::max(line.Right, pen);
  }
  bottom = std::max(bottom, static_cast<std::int64_t>(lines.size()) * lineHeight);
  std::int64_t width = 0;
  for (const TLine& line : lines) width = std::max(width, line.Right - line.Left);
  const std::int64_t height = bottom - top;
  if (width > 0 && height > 0 &&
      (width > static_cast<std::int64_t>(MaxTextBlockDots) ||
       static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MaxTextBlockDots)) {
    return TError(TErrorKind::NotAPattern, "the text would cover " + std::to_string(width) + " x " +
                                               std::to_string(height) + " dots, more than the " +
                                               std::to_string(MaxTextBlockDots) + " a text may");
  }
  TTextBlock block;
  block.Width = static_cast<int>(width);
  block.Height = static_cast<int>(height);
  block.Ink.assign(static_cast<std::size_t>(width * height), 0);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const TLine& line = lines[n];
    const std::int64_t originX = Aligned(width - (line.Right - line.Left), align) - line.Left;
    const std::int64_t baseline = static_cast<std::int64_t>(n) * lineHeight + font.Ascent() - top;
    for (const TPlaced& placed : line.Glyphs) {
      const TGlyph& glyph = *placed.Glyph;
      const std::int64_t left = originX + placed.X + glyph.Left;
      const std::int64_t glyphTop = baseline - glyph.Top;
      for (int y = 0; y < glyph.Height; ++y) {
        std::uint8_t* row = block.Ink.data() + (glyphTop + y) * width + left;
        const std::uint8_t* ink = glyph.Ink.data() + static_cast<std::size_t>(y) * glyph.Width;
        for (int x = 0; x < glyph.Width; ++x) row[x] |= ink[x];
      }
    }
  }
  return block;
}

TStatus TextColoursProblem(const TTextColours& colours) {
  if (colours.Colour >= Palette.size() || colours.Background >= Palette.size()) {
    return TError(TErrorKind::NotAPattern, "a text colour is a palette index 0 to 8");
  }
  return std::nullopt;
}

TResult<TCellIndices> StandingText(const TFont& font, std::string_view utf8,
                                   const TStandingText& options) {
  if (TStatus error = TextColoursProblem(options.Colours)) return *error;
  TResult<TTextBlock> laid = LayOutText(font, utf8, options.Horizontal);
  if (!laid.Ok()) return *laid.Error();
  const TTextBlock& block = laid.Value();
  if (block.Width > FieldCells || block.Height > FieldCells) {
    const int lines = std::max(FieldCells / font.LineHeight(), 0);
    return TError(TErrorKind::NotAPattern,
                  "the text needs " + std::to_string(block.Width) + " x " +
                      std::to_string(block.Height) + " dots and the field has 32 x 32 (" +
                      font.Family() + " at " + std::to_string(font.PixelSize()) + " pixels fits " +
                      std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                      "): it does not fit");
  }
  const int left = static_cast<int>(Aligned(FieldCells - block.Width, options.Horizontal));
  int top = 0;
  const int room = FieldCells - block.Height;
  if (options.Vertical == TVerticalAlign::Middle) top = room / 2;
  if (options.Vertical == TVerticalAlign::Bottom) top = room;
  TCellIndices cells;
  cells.fill(options.Colours.Background);
  for (int y = 0; y < block.Height; ++y) {
    for (int x = 0; x < block.Width; ++x) {
      if (block.Ink[static_cast<std::size_t>(y) * block.Width + x] != 0) {
        cells[(top + y) * FieldCells + left + x] = options.Colours.Colour;
      }
    }
  }
  return cells;
}
