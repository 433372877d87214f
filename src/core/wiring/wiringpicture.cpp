/*
 * Draws a wiring as a picture and writes it as a text table, both from DisplayLayoutOf, so they
 * agree on the LED at each place. WiringPicture paints in layers: squares, then the chain's path,
 * then panel edges and the pattern's outline, and the numbers last so that their boxes cover the
 * path. WiringSquareSize sets the scale from the highest LED number, and WiringPictureSize gives
 * the canvas size without drawing. A display with more than WiringNumberedPlaces places gets small
 * squares and no numbers.
 */
#include "core/wiring/wiringpicture.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Digits 3 pixels wide and 5 high, a row a byte, bit 2 the leftmost pixel.
constexpr std::array<std::array<std::uint8_t, 5>, 10> Digits = {{
    {0b111, 0b101, 0b101, 0b101, 0b111},  // 0
    {0b010, 0b110, 0b010, 0b010, 0b111},  // 1
    {0b111, 0b001, 0b111, 0b100, 0b111},  // 2
    {0b111, 0b001, 0b011, 0b001, 0b111},  // 3
    {0b101, 0b101, 0b111, 0b001, 0b001},  // 4
    {0b111, 0b100, 0b111, 0b001, 0b111},  // 5
    {0b111, 0b100, 0b111, 0b101, 0b111},  // 6
    {0b111, 0b001, 0b010, 0b010, 0b010},  // 7
    {0b111, 0b101, 0b111, 0b101, 0b111},  // 8
    {0b111, 0b101, 0b111, 0b001, 0b111},  // 9
}};
constexpr int DigitWidth = 3;
constexpr int DigitHeight = 5;
constexpr int Margin = 8;
constexpr TColor Background = 0x00101010;
constexpr TColor Lines = 0x00FFFFFF;
constexpr TColor NumberColor = 0x00FFFFFF;
constexpr TColor NumberBox = 0x00000000;

int DigitCount(int value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Digits two pixels a dot; the path as wide.
constexpr int DigitScale = 2;
// The square of a place on a display too large for numbers, and its path's width.
constexpr int UnnumberedSquare = 8;

bool Numbered(int places) { return places <= WiringNumberedPlaces; }

// `number` must not be negative, as a minus sign would index outside Digits; the caller skips
// places without an LED. Each digit takes DigitWidth + 1 columns and the last drops its gap, so
// 1023 at scale 2 is 4 * 4 * 2 - 2 = 30 pixels wide, in a box of 32.
void DrawNumber(TCanvas& canvas, int left, int top, int number, int scale) {
  const std::string text = std::to_string(number);
  const int width = static_cast<int>(text.size()) * (DigitWidth + 1) * scale - scale;
  canvas.Brush.Color = NumberBox;
  canvas.FillRect({left, top, left + width + 2, top + DigitHeight * scale + 2});
  canvas.Brush.Color = NumberColor;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = Digits[static_cast<std::size_t>(text[i] - '0')];
    const int x0 = left + 1 + static_cast<int>(i) * (DigitWidth + 1) * scale;
    for (int row = 0; row < DigitHeight; ++row) {
      for (int column = 0; column < DigitWidth; ++column) {
        // Column 0 reads bit 2. The row 0b110 shifted by 2, 1 and 0 gives 1, 1 and 0 in the last
        // bit, so its two left dots are drawn.
        if ((glyph[static_cast<std::size_t>(row)] >> (DigitWidth - 1 - column) & 1) == 0) continue;
        const int x = x0 + column * scale;
        const int y = top + 1 + row * scale;
        canvas.FillRect({x, y, x + scale, y + scale});
      }
    }
  }
}

void Line(TCanvas& canvas, TColor color, int width, int x0, int y0, int x1, int y1) {
  canvas.Pen.Color = color;
  canvas.Pen.Width = width;
  canvas.MoveTo(x0, y0);
  canvas.LineTo(x1, y1);
}

}  // namespace

int WiringSquareSize(int ledCount, int places) {
  if (!Numbered(places)) return UnnumberedSquare;
  const int digits = DigitCount(std::max(ledCount - 1, 0));
  // For 1024 LEDs the highest number has 4 digits: a box of 4 * 4 * 2 - 2 + 2 = 32, and 36 with 2
  // pixels of room on each side. The floor of 16 is the box's height, 5 * 2 + 2 = 12, with the
  // same room; it decides for one-digit numbers.
  const int text = digits * (DigitWidth + 1) * DigitScale - DigitScale + 2;
  return std::max(text + 4, 8 * DigitScale);
}

TWiringPictureSize WiringPictureSize(const TWiring& wiring) {
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  const int square = WiringSquareSize(layout.LedCount, layout.Width * layout.Height);
  // These are the sums WiringPicture uses for its canvas, so both must change together.
  return {layout.Width * square + 2 * Margin, layout.Height * square + 2 * Margin};
}

TCanvas WiringPicture(const TWiring& wiring, TGridSize pattern) {
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  const TGridSize placed = TurnedSize(pattern, wiring.Rotate);
  const int places = layout.Width * layout.Height;
  const bool numbered = Numbered(places);
  const int scale = numbered ? DigitScale : 1;
  const int square = WiringSquareSize(layout.LedCount, places);
  TCanvas canvas(layout.Width * square + 2 * Margin, layout.Height * square + 2 * Margin,
                 Background);
  const auto left = [&](int x) { return Margin + x * square; };
  const auto top = [&](int y) { return Margin + y * square; };
  const auto inPattern = [&](int x, int y) {
    return x >= wiring.OffsetX && x < wiring.OffsetX + placed.Width && y >= wiring.OffsetY &&
           y < wiring.OffsetY + placed.Height;
  };

  // Where each LED is, for the path.
  std::vector<TGridPoint> placeOf(static_cast<std::size_t>(layout.LedCount), TGridPoint{-1, -1});
  for (int y = 0; y < layout.Height; ++y) {
    for (int x = 0; x < layout.Width; ++x) {
      const int led = layout.LedAt[static_cast<std::size_t>(y) * layout.Width + x];
      if (led < 0) continue;
      placeOf[static_cast<std::size_t>(led)] = {x, y};
      // The first LED is tested before the last, so a display of one LED shows the first colour.
      // Both ends win over the colours for inside and around the pattern.
      canvas.Brush.Color = led == 0                     ? WiringFirstColor
                           : led == layout.LedCount - 1 ? WiringLastColor
                           : inPattern(x, y)            ? WiringPatternColor
                                                        : WiringAroundColor;
      // The pixel left free on each side lets the background separate neighbouring squares.
      canvas.FillRect({left(x) + 1, top(y) + 1, left(x + 1) - 1, top(y + 1) - 1});
    }
  }

  // The chain, LED to LED; a panel's last LED to the next one's first in violet.
  const int perPanel = wiring.Map ? 0 : wiring.PanelWidth * wiring.PanelHeight;
  const int half = square / 2;
  for (int led = 0; led + 1 < layout.LedCount; ++led) {
    const TGridPoint from = placeOf[static_cast<std::size_t>(led)];
    const TGridPoint to = placeOf[static_cast<std::size_t>(led + 1)];
    if (from.X < 0 || to.X < 0) continue;  // an LED no place has breaks the path
    // With panels of 16 x 16 the step from LED 255 to 256 is a jump, since 256 % 256 is 0. A map
    // sets perPanel to 0, and testing that first avoids a division by zero.
    const bool jump = perPanel > 0 && (led + 1) % perPanel == 0;
    Line(canvas, jump ? WiringJumpColor : WiringPathColor, scale, left(from.X) + half,
         top(from.Y) + half, left(to.X) + half, top(to.Y) + half);
  }

  // The panels' edges and the pattern's outline.
  if (!wiring.Map) {
    // Starting at 1 draws only the edges between panels: three across give two lines.
    for (int across = 1; across < wiring.PanelsAcross; ++across) {
      const int x = left(across * wiring.PanelWidth);
      Line(canvas, Lines, 2, x, top(0), x, top(layout.Height));
    }
    for (int down = 1; down < wiring.PanelsDown; ++down) {
      const int y = top(down * wiring.PanelHeight);
      Line(canvas, Lines, 2, left(0), y, left(layout.Width), y);
    }
  }
  // In a usable wiring equal sizes mean the pattern covers the whole display, so an outline would
  // tell nothing. Otherwise it starts one pixel outside the first square, which Margin leaves room
  // for even at offset 0.
  if (layout.Width != placed.Width || layout.Height != placed.Height) {
    const int x0 = left(wiring.OffsetX), x1 = left(wiring.OffsetX + placed.Width);
    const int y0 = top(wiring.OffsetY), y1 = top(wiring.OffsetY + placed.Height);
    Line(canvas, Lines, 1, x0 - 1, y0 - 1, x1, y0 - 1);
    Line(canvas, Lines, 1, x1, y0 - 1, x1, y1);
    Line(canvas, Lines, 1, x1, y1, x0 - 1, y1);
    Line(canvas, Lines, 1, x0 - 1, y1, x0 - 1, y0 - 1);
  }

  if (!numbered) return canvas;
  for (int y = 0; y < layout.Height; ++y) {
    for (int x = 0; x < layout.Width; ++x) {
      const int led = layout.LedAt[static_cast<std::size_t>(y) * layout.Width + x];
      if (led >= 0) DrawNumber(canvas, left(x) + 2, top(y) + 2, led, scale);
    }
  }
  return canvas;
}

std::string WiringTable(const TWiring& wiring) {
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  // The highest number is the widest, and the width is at least 1, so the padding below cannot
  // drop under zero, even for a '.'. With 1024 LEDs the width is 4 and LED 7 gets three spaces
  // before it.
  const int width = DigitCount(std::max(layout.LedCount - 1, 0));
  std::string text = "# " + WiringWords(wiring) + "\n";
  text += "# each place's LED, rows from the top, '.' for none\n";
  for (int y = 0; y < layout.Height; ++y) {
    for (int x = 0; x < layout.Width; ++x) {
      const int led = layout.LedAt[static_cast<std::size_t>(y) * layout.Width + x];
      const std::string number = led < 0 ? "." : std::to_string(led);
      if (x > 0) text += ' ';
      text.append(static_cast<std::size_t>(width) - number.size(), ' ');
      text += number;
    }
    text += '\n';
  }
  return text;
}
