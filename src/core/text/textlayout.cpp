// Text laid out in lines, and the text standing in the field.
#include "core/text/textlayout.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "core/listtext.h"

namespace {

using TPlaced = TTextLayout::TPlaced;

// A line's box against its pen origin: from the pen's start (or ink left of it)
// to the pen's end (or ink right of it).
struct TLine {
  // Both start at 0, the pen's origin, so Left is at most 0 and Right at least 0, and a line's
  // width cannot be negative.
  std::int64_t Left = 0;
  std::int64_t Right = 0;
};

// The character as a message names it: its code point and, when it shows, itself.
std::string CharacterText(char32_t c) {
  // A space or a control character would show as nothing between the quotes, so its code stands
  // alone.
  if (c <= 0x20) return CodePointText(c);
  return CodePointText(c) + " '" + Utf8Of(c) + "'";
}

TError Lacking(const TFont& font, char32_t c) {
  const std::vector<std::string> families = FamiliesWithCharacter(c);
  std::string where;
  if (families.empty()) {
    where = "no installed font has it";
  } else {
    // Keeps the message short: of 10 families, 8 are named and the last entry reads "2 more".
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

TError Refused(std::string reason) { return TError(TErrorKind::NotAPattern, std::move(reason)); }

// The share of the free room that goes before the content. Centring rounds down for positive room:
// 5 dots leave 2 before and 3 after.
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

// The display in a refusal's words; the field's size keeps the words it has
// always had.
std::string DisplayHasText(TGridSize display) {
  return display == FieldGridSize ? "the field has 32 x 32"
                                  : "the display has " + SizeText(display);
}

}  // namespace

// Works in two passes, because a line cannot be aligned until the widest is known. The first walks
// the pen over the text, refuses what is too large and gathers the extents of lines and block; the
// second turns pens and line numbers into box corners. The sums are 64-bit, so that the limits are
// tested on true values before anything is narrowed to int.
TResult<TTextLayout> ArrangeText(const TFont& font, std::string_view utf8, THorizontalAlign align) {
  TResult<std::u32string> decoded = DecodeText(utf8);
  if (!decoded.Ok()) return *decoded.Error();
  const std::u32string& text = decoded.Value();

  // First each glyph's pen against its line's origin (X) and its line (Y).
  std::vector<TLine> lines(1);
  std::vector<TPlaced> placed;
  // The block's rows against the first line's top: every line box, and ink.
  const std::int64_t lineHeight = font.LineHeight();
  std::int64_t top = 0;
  std::int64_t bottom = 0;
  std::int64_t pen = 0;
  std::uint64_t drawn = 0;
  std::unordered_set<const TGlyphMetrics*> distinct;
  std::uint64_t points = 0;
  for (const char32_t c : text) {
    if (c == U'\n') {
      // A line feed at the end opens an empty line too, which counts towards the height.
      lines.emplace_back();
      pen = 0;
      continue;
    }
    const TGlyphMetrics* glyph = font.Metrics(c);
    if (glyph == nullptr) return Lacking(font, c);
    if (glyph->Width > MaxGlyphSide || glyph->Height > MaxGlyphSide) {
      return Refused(
          CharacterText(c) + " in " + font.Family() + " at " + std::to_string(font.PixelSize()) +
          " pixels is " + std::to_string(glyph->Width) + " x " + std::to_string(glyph->Height) +
          " dots, more than the " + std::to_string(MaxGlyphSide) + " a side a glyph may be");
    }
    // The metrics' address stands for the glyph, so a glyph repeated in the text adds its outline
    // points once. The limit is tested at each new glyph, before the next one's metrics are read.
    if (distinct.insert(glyph).second) {
      // A negative count would turn into a huge one when made unsigned.
      points += static_cast<std::uint64_t>(std::max(glyph->Points, 0));
      if (points > MaxTextOutlinePoints) {
        return Refused("the text's glyphs have more than the " +
                       std::to_string(MaxTextOutlinePoints) + " outline points a text may (" +
                       std::to_string(distinct.size()) + " glyphs of " + font.Family() +
                       " so far)");
      }
    }
    TLine& line = lines.back();
    // A glyph without a box, such as a usual space, is not placed or drawn; it still moves the pen
    // and so widens the line.
    if (glyph->Width > 0 && glyph->Height > 0) {
      // Y holds the line number and X the pen for now; the second pass replaces both.
      placed.push_back({glyph, c, static_cast<int>(lines.size() - 1), pen});
      drawn += static_cast<std::uint64_t>(glyph->Width) * static_cast<std::uint64_t>(glyph->Height);
      line.Left = std::min<std::int64_t>(line.Left, pen + glyph->Left);
      line.Right = std::max<std::int64_t>(line.Right, pen + glyph->Left + glyph->Width);
      const std::int64_t lineTop = static_cast<std::int64_t>(lines.size() - 1) * lineHeight;
      // Top counts up from the baseline while rows count down. On the second line, with a line
      // height of 16, an ascent of 14 and a Top of 10, the ink starts at row 16 + 14 - 10 = 20.
      // Ink above the first line makes the block's top negative.
      const std::int64_t inkTop = lineTop + font.Ascent() - glyph->Top;
      top = std::min(top, inkTop);
      bottom = std::max(bottom, inkTop + glyph->Height);
    }
    pen += glyph->Advance;
    // The pen's end counts as well as the ink, so spaces at the end of a line take part in its
    // alignment.
    line.Right = std::max(line.Right, pen);
  }
  bottom = std::max(bottom, static_cast<std::int64_t>(lines.size()) * lineHeight);
  std::int64_t width = 0;
  for (const TLine& line : lines) width = std::max(width, line.Right - line.Left);
  const std::int64_t height = bottom - top;
  const auto limit = static_cast<std::int64_t>(MaxTextBlockDots);
  // The sides are tested before the product, which then cannot overflow. Passing also means that
  // both fit the int they are stored in.
  if (width > limit || height > limit ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MaxTextBlockDots) {
    return Refused("the text would cover " + std::to_string(width) + " x " +
                   std::to_string(height) + " dots, more than the " +
                   std::to_string(MaxTextBlockDots) + " a text may");
  }
  if (drawn > MaxTextDrawnDots) {
    return Refused("the text's glyphs would draw " + std::to_string(drawn) +
                   " dots, one over another, more than the " + std::to_string(MaxTextDrawnDots) +
                   " a text may");
  }
  // Then each box's place in the block.
  std::vector<std::int64_t> origins(lines.size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // Taking Left away brings ink left of the pen inside the block. For a line from -2 to 30
    // centred in 40, the room is 8, so the origin is 4 + 2 = 6 and the line covers 4 to 36.
    origins[n] = Aligned(width - (lines[n].Right - lines[n].Left), align) - lines[n].Left;
  }
  for (TPlaced& glyph : placed) {
    const auto line = static_cast<std::size_t>(glyph.Y);
    // Y is still the line number here, so this must come before Y is overwritten. Subtracting the
    // top, which is 0 or negative, moves the highest ink to row 0.
    const std::int64_t baseline = glyph.Y * lineHeight + font.Ascent() - top;
    glyph.X = origins[line] + glyph.X + glyph.Metrics->Left;
    glyph.Y = static_cast<int>(baseline - glyph.Metrics->Top);
  }
  // Grouped by glyph; the order within a group does not matter, as the dots are
  // drawn by or.
  std::sort(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) {
    return std::less<const TGlyphMetrics*>()(a.Metrics, b.Metrics);
  });
  TTextLayout layout;
  layout.Width = static_cast<int>(width);
  layout.Height = static_cast<int>(height);
  layout.Glyphs = std::move(placed);
  return layout;
}

TResult<TTextBlock> DrawText(const TFont& font, const TTextLayout& layout) {
  TTextBlock block;
  block.Width = layout.Width;
  block.Height = layout.Height;
  const auto width = static_cast<std::size_t>(layout.Width);
  block.Ink.assign(width * static_cast<std::size_t>(layout.Height), 0);
  const TGlyphMetrics* metrics = nullptr;
  const TGlyph* glyph = nullptr;
  for (const TPlaced& placed : layout.Glyphs) {
    // Relies on the layout's grouping: a glyph is fetched when the metrics change, so one
    // scattered through the list would be fetched again for each run.
    if (placed.Metrics != metrics) {
      metrics = placed.Metrics;
      glyph = font.Glyph(placed.Character);
      // The boxes were placed from the metrics, so a rendered glyph that differs from them would
      // not fit its place.
      if (glyph == nullptr || static_cast<const TGlyphMetrics&>(*glyph) != *metrics) {
        return Refused("FreeType cannot render " + CharacterText(placed.Character) + " in " +
                       font.Family() + " as its metrics give it");
      }
    }
    // The glyph's size in locals: the dots written are bytes, which the compiler
    // must otherwise take to change it.
    const int glyphWidth = glyph->Width;
    const int glyphHeight = glyph->Height;
    // The writes below have no bounds check of their own and rest on this one.
    if (placed.X < 0 || placed.Y < 0 || placed.X + glyphWidth > layout.Width ||
        placed.Y + glyphHeight > layout.Height) {
      return Refused("the layout places " + CharacterText(placed.Character) +
                     " outside its block: it is not the layout of this text in " + font.Family());
    }
    const std::uint8_t* ink = glyph->Ink.data();
    // Both pointers step a whole row at a time: the block by its own width, the ink by the
    // glyph's.
    std::uint8_t* row = block.Ink.data() + static_cast<std::size_t>(placed.Y) * width +
                        static_cast<std::size_t>(placed.X);
    for (int y = 0; y < glyphHeight; ++y, row += width, ink += glyphWidth) {
      // Or keeps dots already lit, so a glyph's blank dots do not erase a neighbour its box
      // overlaps.
      for (int x = 0; x < glyphWidth; ++x) row[x] |= ink[x];
    }
  }
  return block;
}

TResult<TTextBlock> LayOutText(const TFont& font, std::string_view utf8, THorizontalAlign align) {
  TResult<TTextLayout> layout = ArrangeText(font, utf8, align);
  if (!layout.Ok()) return *layout.Error();
  return DrawText(font, layout.Value());
}

TStatus TextColoursProblem(const TTextColours& colours) {
  if (colours.Colour >= Palette.size() || colours.Background >= Palette.size()) {
    return TError(TErrorKind::NotAPattern, "a text colour is a palette index 0 to 8");
  }
  return std::nullopt;
}

TStatus TextDisplayProblem(TGridSize display) {
  if (TStatus problem = GridSizeProblem(display.Width, display.Height)) {
    return TError(TErrorKind::NotAPattern,
                  "invalid display " + SizeText(display) + ": " + problem->Reason);
  }
  return std::nullopt;
}

TResult<TCellGrid> StandingText(const TFont& font, std::string_view utf8,
                                const TStandingText& options) {
  // The options are checked before the text, so a bad colour or display is reported first and
  // costs no layout.
  if (TStatus error = TextColoursProblem(options.Colours)) return *error;
  if (TStatus error = TextDisplayProblem(options.Display)) return *error;
  const int width = options.Display.Width;
  const int height = options.Display.Height;
  TResult<TTextLayout> layout = ArrangeText(font, utf8, options.Horizontal);
  if (!layout.Ok()) return *layout.Error();
  // Refused from its size before a glyph is rendered; a text that fits is all on
  // the display, so every glyph it renders shows.
  if (layout.Value().Width > width || layout.Value().Height > height) {
    const int lines = std::max(height / font.LineHeight(), 0);
    return TError(TErrorKind::NotAPattern,
                  "the text needs " + std::to_string(layout.Value().Width) + " x " +
                      std::to_string(layout.Value().Height) + " dots and " +
                      DisplayHasText(options.Display) + " (" + font.Family() + " at " +
                      std::to_string(font.PixelSize()) + " pixels fits " + std::to_string(lines) +
                      (lines == 1 ? " line" : " lines") + "): it does not fit");
  }
  TResult<TTextBlock> laid = DrawText(font, layout.Value());
  if (!laid.Ok()) return *laid.Error();
  const TTextBlock& block = laid.Value();
  // The alignment used between the lines also places the block on the display. The fit test above
  // keeps the room from being negative, so every block dot falls on a cell.
  const int left = static_cast<int>(Aligned(width - block.Width, options.Horizontal));
  int top = 0;
  const int room = height - block.Height;
  // Top keeps row 0. An odd room leaves the extra row below: 5 spare rows put 2 above the text.
  if (options.Vertical == TVerticalAlign::Middle) top = room / 2;
  if (options.Vertical == TVerticalAlign::Bottom) top = room;
  // The grid starts as background, so just the lit dots need writing.
  TCellGrid cells(options.Display, options.Colours.Background);
  for (int y = 0; y < block.Height; ++y) {
    for (int x = 0; x < block.Width; ++x) {
      if (block.Ink[static_cast<std::size_t>(y) * block.Width + x] != 0) {
        cells.At(left + x, top + y) = options.Colours.Colour;
      }
    }
  }
  return cells;
}
