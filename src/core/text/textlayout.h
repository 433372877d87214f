// Text drawn into frames of a display of any size (32 x 32, the field's, unless
// another is named): UTF-8 text laid out in a TFont and drawn into cells, one
// palette colour on a background colour, either standing still (lines aligned
// on the display) or scrolling (an animation whose frames move it across the
// display). No Qt; both programs make their text frames here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/field/field.h"
#include "core/frames/animation.h"
#include "core/result.h"
#include "core/text/font.h"

enum class THorizontalAlign { Left, Centre, Right };
enum class TVerticalAlign { Top, Middle, Bottom };
enum class TScrollDirection { Left, Right, Up, Down };  // the way the text moves

// Every direction with its name, in TScrollDirection's order: what --scroll
// takes, what a refusal names and the order the text window offers them in.
struct TScrollDirectionName {
  TScrollDirection Direction;
  std::string_view Name;
};
inline constexpr TScrollDirectionName ScrollDirections[] = {
    {TScrollDirection::Left, "left"},
    {TScrollDirection::Right, "right"},
    {TScrollDirection::Up, "up"},
    {TScrollDirection::Down, "down"},
};
std::string_view ScrollDirectionName(TScrollDirection direction);
std::optional<TScrollDirection> ScrollDirectionOf(std::string_view name);

// What one text may cost, so that no text and no font can ask for more; every
// limit is checked from the glyphs' metrics, before anything is rendered
// (docs/performance.md gives the worst cases measured):
//  - MaxTextBytes of UTF-8 (256 KiB, more than a command line holds), and
//    while it is laid out 28 bytes a character and 16 a line (11 MiB at most);
//  - a block of MaxTextBlockDots (16 MiB, a byte a dot), above any scroll whose
//    frames fit an animation, unless the text is more than 52 dots across the
//    scroll (a display that high or wide) and longer than the block allows;
//  - glyph boxes of MaxTextDrawnDots added up, overlaps counted each time: this
//    bounds the dots rendered as well as those drawn, whatever the font;
//  - MaxTextOutlinePoints in the outlines of its distinct glyphs, which bounds
//    FreeType's work to load and render them (an outline font's whole Unifont
//    has 3.9 million);
//  - one glyph at most MaxGlyphSide a side rendered at a time (font.h), beside
//    the MaxKeptGlyphDots and the metrics the font keeps (a few MiB at most);
//  - the frames: at most MaxAnimationFrames, and at most MaxAnimationDots dots
//    in all (64 MiB, a byte a dot), so a display of 32 x 32 takes 10 MiB and one
//    of 256 x 256 at most 1,024 frames.
// Together about 100 MiB at most, however hostile the font or the text, and
// about 45 MiB on a display of 32 x 32.
inline constexpr std::size_t MaxTextBytes = std::size_t{256} << 10;
inline constexpr std::size_t MaxTextBlockDots = std::size_t{16} << 20;
inline constexpr std::size_t MaxTextDrawnDots = std::size_t{32} << 20;
inline constexpr std::size_t MaxTextOutlinePoints = std::size_t{8} << 20;
// The most dots a scroll moves a frame; never more than the display's length
// along the scroll, so that every dot of the text shows in some frame.
inline constexpr int MaxScrollStep = FieldCells;

// The code points of UTF-8 text. Errors (NotAPattern): invalid UTF-8 (an
// overlong form, a surrogate, a code point above U+10FFFF, a cut sequence),
// naming the byte offset; a control character other than "\n" (U+0000 to
// U+001F, U+007F to U+009F), naming its code point and offset; empty text;
// more than MaxTextBytes.
TResult<std::u32string> DecodeText(std::string_view utf8);

// "U+55B6", four hex digits at least, upper case.
std::string CodePointText(char32_t character);
// The UTF-8 bytes of a code point (U+10FFFF at most, no surrogate).
std::string Utf8Of(char32_t character);

// Text laid out as lit dots: lines split on "\n", each line's glyphs placed pen
// after pen, lines LineHeight apart, each aligned left, centred or right in the
// widest. The block covers every line's box and every glyph's ink, so nothing is
// cut.
struct TTextBlock {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Ink;  // Width * Height, row-major, 1 for a lit dot

  bool Lit(int x, int y) const {
    return x >= 0 && y >= 0 && x < Width && y < Height &&
           Ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
               static_cast<std::size_t>(x)] != 0;
  }
  friend bool operator==(const TTextBlock&, const TTextBlock&) = default;
};

// The text laid out from its glyphs' metrics alone, nothing rendered: the
// block's size and where each glyph's box stands in it.
struct TTextLayout {
  struct TPlaced {
    const TGlyphMetrics* Metrics;  // the font's own, kept as long as the font
    char32_t Character;
    // The box's top-left dot in the block: Y rows down, X dots along.
    int Y;
    std::int64_t X;
  };
  int Width = 0;
  int Height = 0;
  // Every glyph that has a box, those of one glyph next to each other, so that
  // each glyph is rendered once however often it stands.
  std::vector<TPlaced> Glyphs;
};

// Lays `utf8` out as TTextBlock says, from the glyphs' metrics, rendering
// nothing. Errors (NotAPattern): those of DecodeText; a character the font
// lacks, named with its code point and the installed families that have it; a
// glyph more than MaxGlyphSide a side, with its size; glyphs of more than
// MaxTextOutlinePoints (refused as soon as they reach it, before more are
// read); a block of more than MaxTextBlockDots; glyph boxes of more than
// MaxTextDrawnDots.
TResult<TTextLayout> ArrangeText(const TFont& font, std::string_view utf8, THorizontalAlign align);

// The laid-out text's dots: each glyph of `layout` rendered once and drawn at
// each of its places. `layout` is ArrangeText's for the same font. Errors
// (NotAPattern): a glyph FreeType cannot render, or renders at another size or
// place than its metrics gave; a glyph placed outside the block (a layout made
// otherwise).
TResult<TTextBlock> DrawText(const TFont& font, const TTextLayout& layout);

// Lays out `utf8`: ArrangeText, then DrawText, with their errors.
TResult<TTextBlock> LayOutText(const TFont& font, std::string_view utf8, THorizontalAlign align);

struct TTextColours {
  std::uint8_t Colour = 6;               // palette index of lit dots (white)
  std::uint8_t Background = BlackIndex;  // palette index of the rest

  friend bool operator==(const TTextColours&, const TTextColours&) = default;
};

// Why the colours cannot be drawn (NotAPattern): an index outside the palette.
TStatus TextColoursProblem(const TTextColours& colours);

// Why text cannot be drawn on a display of this size (NotAPattern, with
// GridSizeProblem's reason); nothing when it can.
TStatus TextDisplayProblem(TGridSize display);

struct TStandingText {
  THorizontalAlign Horizontal = THorizontalAlign::Centre;  // lines, and the text on the display
  TVerticalAlign Vertical = TVerticalAlign::Middle;
  TTextColours Colours;
  TGridSize Display = FieldGridSize;  // the frame's size: 1 to 256 a side (GridSizeProblem)
};

// The text standing on the display, one frame of its size. Errors
// (NotAPattern): those of LayOutText; a text wider or higher than the display,
// with both sizes and what the font's lines allow; a colour outside the palette;
// a display GridSizeProblem refuses.
TResult<TCellGrid> StandingText(const TFont& font, std::string_view utf8,
                                const TStandingText& options);

struct TScrollingText {
  TScrollDirection Direction = TScrollDirection::Left;
  int Step = 1;       // dots moved a frame, 1 to MaxScrollStep and the display's length
  int DelayMs = 50;   // each frame's delay (IsFrameDelay)
  int LoopCount = 0;  // plays; 0 forever
  // Nothing: the text enters at one edge and leaves at the other, the last frame
  // showing only background. A gap: the text repeats, that many dots of
  // background between copies, and the frames form a seamless loop.
  std::optional<int> Gap;
  THorizontalAlign Horizontal =
      THorizontalAlign::Centre;                      // lines; the text across an up/down scroll
  TVerticalAlign Vertical = TVerticalAlign::Middle;  // the text across a left/right scroll
  TTextColours Colours;
  TGridSize Display = FieldGridSize;  // every frame's size: 1 to 256 a side (GridSizeProblem)
};

// The frames of the scrolling text, each of the display's size. Entering and
// leaving, frame n (from 1) has moved the text n * Step dots from just outside
// the edge it enters at, until it has wholly left. Looping, frame n (from 0) has
// moved it n * Step dots from where it stands at the display's edge it leaves
// by, and the frames end where the next would repeat the first. Errors
// (NotAPattern): those of LayOutText; a text higher (left/right) or wider
// (up/down) than the display, with both sizes; a step (also one longer than the
// display along the scroll), delay, loop count, gap (0 to MaxScrollGap) or colour
// out of range; a display GridSizeProblem refuses; more frames than
// MaxAnimationFrames, or than MaxAnimationDots dots hold at the display's size,
// with the number needed.
inline constexpr int MaxScrollGap = 1024;
TResult<TAnimation> ScrollingText(const TFont& font, std::string_view utf8,
                                  const TScrollingText& options);
