/*
 * Works out whether a wiring can be used, which LED sits at each place of the display and which
 * pattern dot each LED shows. ChainPoint follows one chain, and for panels DisplayLayoutOf applies
 * it twice, from panel to panel and inside a panel. LedDotsOf joins that layout with SourceDotOf,
 * which undoes the turn and the mirrors, and WiredCells reads a frame through the result. The
 * layout functions expect a wiring that WiringProblem or DisplayProblem has accepted.
 */
#include "core/wiring/wiring.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <tuple>
#include <utility>

namespace {

// The order must match TCorner, because CornerName and CornerOf cast between an index here and the
// enum.
constexpr std::array<std::string_view, 4> CornerNamesInOrder = {"top-left", "top-right",
                                                                "bottom-left", "bottom-right"};

bool AtRight(TCorner corner) {
  return corner == TCorner::TopRight || corner == TCorner::BottomRight;
}
bool AtBottom(TCorner corner) {
  return corner == TCorner::BottomLeft || corner == TCorner::BottomRight;
}

std::string Size(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}
}  // namespace

bool IsRightAngle(int degrees) {
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

const std::vector<std::string>& TurnNames() {
  static const std::vector<std::string> names = {"0", "90", "180", "270"};
  return names;
}

std::optional<int> TurnOf(std::string_view text) {
  int degrees = -1;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), degrees);
  // The number must reach the end of the text, so "90deg" fails although its digits parse. Empty
  // text and a number too large for an int come back as an error code.
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() ||
      !IsRightAngle(degrees)) {
    return std::nullopt;
  }
  return degrees;
}

TGridSize TurnedSize(TGridSize size, int rotate) {
  return rotate == 90 || rotate == 270 ? TGridSize{size.Height, size.Width} : size;
}

// Works from the result to the source, so a loop over the result fills each of its dots once. For
// a pattern 3 wide and 2 high turned by 90, the result is 2 x 3 and its dot (0, 0) gives sx = 0
// and sy = 1 - 0 = 1: index 1 * 3 + 0 = 3, the pattern's bottom-left dot.
int SourceDotOf(int x, int y, int rotate, bool flipX, bool flipY, TGridSize size) {
  // The mirrors act after the turn, so they are measured on the turned sides, while the turn
  // itself is undone on the pattern's own.
  const TGridSize turned = TurnedSize(size, rotate);
  const int lastX = size.Width - 1;  // the pattern's last column and row
  const int lastY = size.Height - 1;
  // Undo the steps backwards to find where dot (x, y) of the result came from.
  int sx = flipX ? turned.Width - 1 - x : x;
  int sy = flipY ? turned.Height - 1 - y : y;
  // A clockwise turn takes (column c, row r) to (lastY - r, c); back again:
  switch (rotate) {
    case 90:
      std::tie(sx, sy) = std::pair(sy, lastY - sx);
      break;
    case 180:
      std::tie(sx, sy) = std::pair(lastX - sx, lastY - sy);
      break;
    case 270:
      std::tie(sx, sy) = std::pair(lastX - sy, sx);
      break;
    default:
      break;
  }
  return sy * size.Width + sx;
}

TCellIndices TransformCells(const TCellIndices& cells, int rotate, bool flipX, bool flipY) {
  TCellIndices out;
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      out[y * FieldCells + x] = cells[SourceDotOf(x, y, rotate, flipX, flipY)];
    }
  }
  return out;
}

TCellGrid TransformCells(const TCellGrid& cells, int rotate, bool flipX, bool flipY) {
  const TGridSize turned = TurnedSize(cells.Size(), rotate);
  TCellGrid out(turned, BlackIndex);
  for (int y = 0; y < turned.Height; ++y) {
    for (int x = 0; x < turned.Width; ++x) {
      out.At(x, y) =
          cells[static_cast<std::size_t>(SourceDotOf(x, y, rotate, flipX, flipY, cells.Size()))];
    }
  }
  return out;
}

std::string_view CornerName(TCorner corner) {
  return CornerNamesInOrder[static_cast<std::size_t>(corner)];
}

std::optional<TCorner> CornerOf(std::string_view name) {
  std::string lower(name);
  // tolower is undefined for most negative values, which a plain char can hold, hence the cast
  // through unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < CornerNamesInOrder.size(); ++i) {
    if (CornerNamesInOrder[i] == lower) return static_cast<TCorner>(i);
  }
  return std::nullopt;
}

std::vector<std::string> CornerNames() {
  return {CornerNamesInOrder.begin(), CornerNamesInOrder.end()};
}

TGridPoint ChainPoint(int step, int width, int height, const TChainOrder& order) {
  const int along = order.Columns ? height : width;  // the places of one line
  const int lines = order.Columns ? width : height;
  const int line = step / along;
  int at = step % along;
  if (order.Serpentine && line % 2 == 1) at = along - 1 - at;
  // `at` counts along the line from the first corner's end, `line` the lines from its side.
  if (order.Columns) {
    return {AtRight(order.First) ? lines - 1 - line : line,
            AtBottom(order.First) ? along - 1 - at : at};
  }
  return {AtRight(order.First) ? along - 1 - at : at,
          AtBottom(order.First) ? lines - 1 - line : line};
}

// Panels is not compared, since a lone panel lands at (0, 0) whatever the order. The panel must
// match the turned sides: a 32 x 16 pattern turned by 90 needs one of 16 x 32.
bool IsSinglePanel(const TWiring& wiring, TGridSize pattern) {
  const TGridSize turned = TurnedSize(pattern, wiring.Rotate);
  return wiring.PanelWidth == turned.Width && wiring.PanelHeight == turned.Height &&
         wiring.First == TCorner::TopLeft && !wiring.Columns && wiring.PanelsAcross == 1 &&
         wiring.PanelsDown == 1 && wiring.OffsetX == 0 && wiring.OffsetY == 0 && !wiring.Map;
}

namespace {

int DisplayWidthOf(const TWiring& wiring) {
  return wiring.Map ? wiring.Map->Width : wiring.PanelWidth * wiring.PanelsAcross;
}
int DisplayHeightOf(const TWiring& wiring) {
  return wiring.Map ? wiring.Map->Height : wiring.PanelHeight * wiring.PanelsDown;
}

// DisplayProblem's reason, and with `pattern` WiringProblem's.
std::optional<std::string> ProblemText(const TWiring& wiring,
                                       const std::optional<TGridSize>& pattern,
                                       const TLedLimit& limit) {
  if (!IsRightAngle(wiring.Rotate)) return "a turn is 0, 90, 180 or 270 degrees";
  if (wiring.Map) {
    // The map gives every LED's place, so no chain of a panel runs back beside it.
    if (wiring.Serpentine) {
      return "an LED map and serpentine do not go together: the map says where every LED is";
    }
    // Nor do the panels: a wiring whose panel fields are not the plain one panel
    // has them set beside the map.
    const TWiring plain;
    // Comparing with a default TWiring keeps this in step with the struct's defaults. Panel fields
    // set to exactly those defaults cannot be told from untouched ones and pass. A new panel field
    // needs its own comparison here.
    if (wiring.PanelWidth != plain.PanelWidth || wiring.PanelHeight != plain.PanelHeight ||
        wiring.First != plain.First || wiring.Columns != plain.Columns ||
        wiring.PanelsAcross != plain.PanelsAcross || wiring.PanelsDown != plain.PanelsDown ||
        wiring.Panels != plain.Panels) {
      return "an LED map and the panels do not go together: the map says where every LED is";
    }
    const TLedMap& map = *wiring.Map;
    // The product is taken in long long so that two large sides cannot overflow. DisplayLayoutOf
    // relies on this match when it takes Leds as the places of the display.
    if (map.Width < 1 || map.Height < 1 ||
        static_cast<long long>(map.Width) * map.Height != static_cast<long long>(map.Leds.size())) {
      return "the LED map's width and height do not match its places";
    }
    const int most = map.Leds.empty() ? -1 : *std::max_element(map.Leds.begin(), map.Leds.end());
    // A map of nothing but -1 stops here, so an accepted one has at least one LED. Numbers start
    // at 0, so with a limit of 1024 the highest allowed is 1023.
    if (most < 0) return "the LED map names no LED";
    if (most >= limit.Leds) {
      return "the LED map names LED " + std::to_string(most) + ": " + limit.Words;
    }
  } else {
    if (wiring.PanelWidth < 1 || wiring.PanelWidth > MaxPanelSide || wiring.PanelHeight < 1 ||
        wiring.PanelHeight > MaxPanelSide) {
      return "a panel is 1 to " + std::to_string(MaxPanelSide) + " LEDs a side";
    }
    if (wiring.PanelsAcross < 1 || wiring.PanelsAcross > MaxPanelsAlong || wiring.PanelsDown < 1 ||
        wiring.PanelsDown > MaxPanelsAlong) {
      return "the panels are 1 to " + std::to_string(MaxPanelsAlong) + " across and down";
    }
    // The ranges above keep this to 256 * 256 * 64 * 64 = 268,435,456, which a 32-bit int also
    // holds, so LedCountOf and DisplayLayoutOf can multiply in int.
    const long long leds = static_cast<long long>(wiring.PanelWidth) * wiring.PanelHeight *
                           wiring.PanelsAcross * wiring.PanelsDown;
    if (leds > limit.Leds) {
      const int panels = wiring.PanelsAcross * wiring.PanelsDown;
      return (panels == 1 ? std::string("a panel of ") : std::to_string(panels) + " panels of ") +
             Size(wiring.PanelWidth, wiring.PanelHeight) + (panels == 1 ? " is " : " are ") +
             std::to_string(leds) + " LEDs: " + limit.Words;
    }
  }
  if (wiring.OffsetX < 0 || wiring.OffsetX > MaxOffset || wiring.OffsetY < 0 ||
      wiring.OffsetY > MaxOffset) {
    return "the pattern's place is 0 to " + std::to_string(MaxOffset) + " across and down";
  }
  if (!pattern) return std::nullopt;
  const int width = DisplayWidthOf(wiring);
  const int height = DisplayHeightOf(wiring);
  const TGridSize placed = TurnedSize(*pattern, wiring.Rotate);
  // The turned sides count: a 32 x 16 pattern turned by 90 takes 16 x 32, so on a 32 x 32 display
  // it fits at (16, 0) but not at (17, 0).
  if (wiring.OffsetX + placed.Width > width || wiring.OffsetY + placed.Height > height) {
    return "the " + SizeText(placed) + " pattern at (" + std::to_string(wiring.OffsetX) + ", " +
           std::to_string(wiring.OffsetY) + ") runs off the display of " + Size(width, height);
  }
  return std::nullopt;
}

}  // namespace

const TLedLimit& DisplayLedLimit() {
  static const TLedLimit limit{MaxLedCount,
                               "a display is at most " + std::to_string(MaxLedCount) + " LEDs"};
  return limit;
}

TStatus WiringProblem(const TWiring& wiring, TGridSize pattern, const TLedLimit& limit) {
  if (std::optional<std::string> reason = ProblemText(wiring, pattern, limit)) {
    return InvalidArgument(std::move(*reason));
  }
  return std::nullopt;
}

TStatus DisplayProblem(const TWiring& wiring, const TLedLimit& limit) {
  if (std::optional<std::string> reason = ProblemText(wiring, std::nullopt, limit)) {
    return InvalidArgument(std::move(*reason));
  }
  return std::nullopt;
}

TStatus FramesPlaceProblem(const TWiring& wiring, TGridSize pattern, std::string_view cropWay) {
  TStatus problem = WiringProblem(wiring, pattern);
  // Both calls run the same checks except for the pattern's place. When the display passes alone,
  // the place must be the reason, and only then is a crop a way out; other refusals keep their
  // words.
  if (problem && !DisplayProblem(wiring)) {
    problem->Reason += " (" + std::string(cropWay) + " takes a part of every frame)";
  }
  return problem;
}

TDisplayLayout DisplayLayoutOf(const TWiring& wiring) {
  TDisplayLayout layout;
  layout.Width = DisplayWidthOf(wiring);
  layout.Height = DisplayHeightOf(wiring);
  if (wiring.Map) {
    layout.LedAt = wiring.Map->Leds;
    // The count is the highest number plus one: a map of 0, -1 and 5 has 6 LEDs, and LEDs 1 to 4
    // appear nowhere in LedAt.
    for (const int led : layout.LedAt) layout.LedCount = std::max(layout.LedCount, led + 1);
    return layout;
  }
  const int perPanel = wiring.PanelWidth * wiring.PanelHeight;
  layout.LedCount = perPanel * wiring.PanelsAcross * wiring.PanelsDown;
  layout.LedAt.assign(static_cast<std::size_t>(layout.Width) * layout.Height, -1);
  const TChainOrder panelOrder = wiring.PanelOrder();
  // Each run of perPanel LEDs fills one panel. With 2 x 2 panels of 16 x 16 in plain rows, LED 300
  // is number 44 of panel 1: the panel is at (1, 0), the LED at (12, 2) in it, so it lands at (28,
  // 2), index 2 * 32 + 28 = 92.
  for (int led = 0; led < layout.LedCount; ++led) {
    const TGridPoint panel =
        ChainPoint(led / perPanel, wiring.PanelsAcross, wiring.PanelsDown, wiring.Panels);
    const TGridPoint in =
        ChainPoint(led % perPanel, wiring.PanelWidth, wiring.PanelHeight, panelOrder);
    const int x = panel.X * wiring.PanelWidth + in.X;
    const int y = panel.Y * wiring.PanelHeight + in.Y;
    layout.LedAt[static_cast<std::size_t>(y) * layout.Width + x] = led;
  }
  return layout;
}

// Has to agree with the LedCount of DisplayLayoutOf, but gets it without building the places.
int LedCountOf(const TWiring& wiring) {
  if (!wiring.Map) {
    return wiring.PanelWidth * wiring.PanelHeight * wiring.PanelsAcross * wiring.PanelsDown;
  }
  int count = 0;
  for (const int led : wiring.Map->Leds) count = std::max(count, led + 1);
  return count;
}

std::vector<int> LedDotsOf(const TWiring& wiring, TGridSize pattern) {
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  std::vector<int> dots(static_cast<std::size_t>(layout.LedCount), -1);
  const TGridSize placed = TurnedSize(pattern, wiring.Rotate);
  for (int y = 0; y < placed.Height; ++y) {
    for (int x = 0; x < placed.Width; ++x) {
      const int dx = wiring.OffsetX + x;
      const int dy = wiring.OffsetY + y;
      // The index alone cannot tell that a column is past the right edge, as it would then point
      // into the next row; dx is tested on its own for that.
      const std::size_t place = static_cast<std::size_t>(dy) * layout.Width + dx;
      // Off the display, or past a map WiringProblem would refuse: no LED.
      if (dx >= layout.Width || dy >= layout.Height || place >= layout.LedAt.size()) continue;
      const int led = layout.LedAt[place];
      if (led < 0) continue;
      dots[static_cast<std::size_t>(led)] =
          SourceDotOf(x, y, wiring.Rotate, wiring.FlipX, wiring.FlipY, pattern);
    }
  }
  return dots;
}

std::vector<std::uint8_t> WiredCells(const TCellGrid& cells, const TWiring& wiring) {
  const std::vector<int> dots = LedDotsOf(wiring, cells.Size());
  std::vector<std::uint8_t> out(dots.size(), static_cast<std::uint8_t>(BlackIndex));
  for (std::size_t led = 0; led < dots.size(); ++led) {
    if (dots[led] >= 0) out[led] = cells[static_cast<std::size_t>(dots[led])];
  }
  return out;
}

// The result describes the display only. The turn, the mirrors and the offset are not in it, so a
// wiring that uses this map in place of its panels still has to carry them.
TLedMap LedMapOf(const TWiring& wiring) {
  if (wiring.Map) return *wiring.Map;
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  return TLedMap{layout.Width, layout.Height, layout.LedAt, {}};
}

namespace {

std::string ChainWords(const TChainOrder& order, std::string_view what) {
  std::string text = order.Columns ? "columns" : "rows";
  text += " from the " + std::string(CornerName(order.First)) + " " + std::string(what);
  if (order.Serpentine) text += ", serpentine";
  return text;
}

}  // namespace

std::string WiringWords(const TWiring& wiring) {
  std::string text;
  const int leds = LedCountOf(wiring);
  if (wiring.Map) {
    text = "an LED map of " + Size(wiring.Map->Width, wiring.Map->Height) + " places";
  } else {
    const int panels = wiring.PanelsAcross * wiring.PanelsDown;
    if (panels == 1) {
      text = "one panel of " + Size(wiring.PanelWidth, wiring.PanelHeight) + " LEDs in " +
             ChainWords(wiring.PanelOrder(), "LED");
    } else {
      text = std::to_string(panels) + " panels of " + Size(wiring.PanelWidth, wiring.PanelHeight) +
             " LEDs, " + std::to_string(wiring.PanelsAcross) + " across and " +
             std::to_string(wiring.PanelsDown) + " down, chained in " +
             ChainWords(wiring.Panels, "panel") + "; in each panel " +
             ChainWords(wiring.PanelOrder(), "LED");
    }
  }
  text += "; " + std::to_string(leds) + " LEDs";
  const int width = DisplayWidthOf(wiring);
  const int height = DisplayHeightOf(wiring);
  // The place is left out for a 32 x 32 display with the pattern at (0, 0). The test is against
  // FieldCells, whatever size the frames have.
  if (width != FieldCells || height != FieldCells || wiring.OffsetX != 0 || wiring.OffsetY != 0) {
    text += "; the pattern at (" + std::to_string(wiring.OffsetX) + ", " +
            std::to_string(wiring.OffsetY) + ") on the display of " + Size(width, height);
  }
  return text;
}
