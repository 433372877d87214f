// How a display is wired: the pattern turned and mirrored to the way the display
// hangs, placed on the display, and the order in which the display's LEDs are
// chained. The firmware headers, speckwork-cli send and the window's live output
// share these rules, so a header and a live frame light the same LEDs.
//
// A display is a grid of panels, or any shape an LED map gives. A panel is
// PanelWidth x PanelHeight LEDs chained from one of its corners, along rows or
// columns, every second line back the other way when serpentine; the panels are
// chained the same way one level up, a whole panel after the one before. These
// are the choices popular receivers offer for their 2D panels (first LED at the
// bottom or the right, vertical, serpentine, for each panel and for their
// arrangement). The 32 x 32 pattern sits on the display with its top-left dot at
// (OffsetX, OffsetY); the LEDs around it are sent black.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/field/field.h"
#include "core/result.h"
#include "core/wiring/ledmap.h"

// True for the angles a turn takes: 0, 90, 180 and 270.
bool IsRightAngle(int degrees);
// The turns by name, in order: "0", "90", "180" and "270" (degrees clockwise).
const std::vector<std::string>& TurnNames();
// The turn a text names: a whole number of degrees that IsRightAngle takes.
std::optional<int> TurnOf(std::string_view text);

// The pattern turned clockwise by `rotate` degrees (0, 90, 180 or 270; any other
// value turns nothing), then mirrored left to right, then top to bottom.
// A frame of any size comes out of TurnedSize's size.
TCellIndices TransformCells(const TCellIndices& cells, int rotate, bool flipX, bool flipY);
TCellGrid TransformCells(const TCellGrid& cells, int rotate, bool flipX, bool flipY);
// The size of a pattern of `size` once turned by `rotate`: a quarter turn
// swaps its sides.
TGridSize TurnedSize(TGridSize size, int rotate);
// The dot of a pattern of `size` as drawn that the turn and the mirrors put at
// (x, y) of the turned pattern: its index y * Width + x.
int SourceDotOf(int x, int y, int rotate, bool flipX, bool flipY, TGridSize size = FieldGridSize);

// The corner where a chain starts.
enum class TCorner { TopLeft, TopRight, BottomLeft, BottomRight };
// "top-left", "top-right", "bottom-left", "bottom-right", and back (any case).
std::string_view CornerName(TCorner corner);
std::optional<TCorner> CornerOf(std::string_view name);
// Every corner's name, in the order of TCorner.
std::vector<std::string> CornerNames();

// How a chain runs through a grid: from its First corner along rows (with
// Columns, along columns), every second row (column) back the other way with
// Serpentine.
struct TChainOrder {
  TCorner First = TCorner::TopLeft;
  bool Columns = false;
  bool Serpentine = false;
  friend bool operator==(const TChainOrder&, const TChainOrder&) = default;
};

struct TGridPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// The place of step `step` (0 first) of a chain through a width x height grid.
TGridPoint ChainPoint(int step, int width, int height, const TChainOrder& order);

// The most a number of the wiring may be: a panel's side, the panels along a
// side, an offset, and the LEDs of a display (one for each dot of the largest
// frame). Each live protocol may carry fewer (live/ledlimits.h).
inline constexpr int MaxPanelSide = 256;
inline constexpr int MaxPanelsAlong = 64;
inline constexpr int MaxOffset = 1024;
inline constexpr int MaxLedCount = MaxFrameDots;  // 65,536

// The most LEDs a display may have where it is used, and the words a refusal
// gives for it after the count it refuses: "a display is at most 65536 LEDs",
// or a live protocol's own.
struct TLedLimit {
  int Leds = MaxLedCount;
  std::string Words;
};
// The display's own limit, MaxLedCount, for a use that carries every display.
const TLedLimit& DisplayLedLimit();

struct TWiring {
  bool Serpentine = false;  // in each panel, every second row (column) runs back
  int Rotate = 0;           // clockwise, in degrees: 0, 90, 180 or 270
  bool FlipX = false;
  bool FlipY = false;
  // Each panel: its size in LEDs, its first LED's corner and whether its LEDs
  // run in columns. The default is the one 32 x 32 panel of rows from the top-left.
  int PanelWidth = FieldCells;
  int PanelHeight = FieldCells;
  TCorner First = TCorner::TopLeft;
  bool Columns = false;
  // The panels: PanelsAcross x PanelsDown, chained in this order.
  int PanelsAcross = 1;
  int PanelsDown = 1;
  TChainOrder Panels{};
  // Where the pattern's top-left dot sits on the display.
  int OffsetX = 0;
  int OffsetY = 0;
  // An LED map in place of the panels: the display is its Width x Height.
  std::optional<TLedMap> Map{};

  // The chain through one panel.
  TChainOrder PanelOrder() const { return {First, Columns, Serpentine}; }
};

// True for the wiring the first firmware headers knew: one panel of the size of
// the pattern `pattern` turned (32 x 32 for the field's), from the top-left, in
// rows, the pattern on all of it (turns, mirrors and serpentine aside).
bool IsSinglePanel(const TWiring& wiring, TGridSize pattern = FieldGridSize);

// Why the wiring cannot be used for frames of `pattern`, as InvalidArgument;
// nothing when it can: a turn that is no right angle, serpentine or panels
// beside an LED map, a size or count out of its range, more LEDs than `limit`
// takes, a pattern that runs off the display. The window and speckwork-cli
// refuse a wiring by this one rule, in its words.
TStatus WiringProblem(const TWiring& wiring, TGridSize pattern = FieldGridSize,
                      const TLedLimit& limit = DisplayLedLimit());
// WiringProblem for frames of `pattern`, a pattern that runs off the display
// told with the way out: `cropWay` (what the program calls its crop) takes a
// part of every frame. send, convert, wiring and the live output window refuse
// frames on a display by this one rule.
TStatus FramesPlaceProblem(const TWiring& wiring, TGridSize pattern, std::string_view cropWay);
// WiringProblem without the pattern's place: what the display itself takes, for
// a command that knows its frames' size only later.
TStatus DisplayProblem(const TWiring& wiring, const TLedLimit& limit = DisplayLedLimit());

// The display a usable wiring lays out: its size, its LED count, and the LED at
// each place (row by row from the top-left, -1 where there is none).
struct TDisplayLayout {
  int Width = 0;
  int Height = 0;
  int LedCount = 0;
  std::vector<int> LedAt;
};
TDisplayLayout DisplayLayoutOf(const TWiring& wiring);

// The LEDs of a usable wiring's chain (LedCountOf(w) * 3 colour bytes).
int LedCountOf(const TWiring& wiring);

// For each LED of the chain, the dot of a pattern of `pattern` as drawn that it
// shows (y * Width + x), or -1 for an LED off the pattern, which is sent black.
std::vector<int> LedDotsOf(const TWiring& wiring, TGridSize pattern = FieldGridSize);

// The cells (of any size) in the order of the LED chain: element i the palette
// index LED i shows, black for an LED off the pattern. With one panel of the
// pattern's size, row by row from the top-left, every row left to right, or with
// Serpentine the odd rows right to left.
std::vector<std::uint8_t> WiredCells(const TCellGrid& cells, const TWiring& wiring);

// The wiring as an LED map: the display's places, each with its LED.
TLedMap LedMapOf(const TWiring& wiring);

// The wiring in a few words for a comment or a table's heading, e.g. "4 panels
// of 16 x 16 LEDs, 2 across and 2 down, chained in rows from the top-left
// panel; in each panel rows from the top-left LED, serpentine; 1024 LEDs".
std::string WiringWords(const TWiring& wiring);
