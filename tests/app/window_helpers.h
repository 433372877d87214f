// Helpers shared by the window tests: patterns to paint, the main window shown,
// its frames painted and read, a preview read back, waiting on a condition with a
// bound (or for a while, for what must not happen), copies of a picture, the
// expected grid, and a mouse that reaches the field through the window the way
// the windowing system does (so Qt's implicit grab applies).
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "app/Unit1.h"

// A pattern of one colour: every dot palette index `index`.
inline TCellIndices Uniform(int index) {
  TCellIndices cells{};
  cells.fill(static_cast<std::uint8_t>(index));
  return cells;
}

// A pattern different for every seed, using every palette index.
inline TCellIndices SomeCells(int seed) {
  TCellIndices cells{};
  for (int i = 0; i < CellCount; ++i)
    cells[i] = static_cast<std::uint8_t>((i * 7 + seed * 5 + i / 32) % 9);
  return cells;
}

// Shows the main window and waits until it is exposed (a fatal failure when it
// never is), its Timer1 stopped so the status box keeps what it shows until the
// test reads it.
inline void ShowStill(TSpeckwork& window) {
  window.Timer1->Enabled = false;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

// Paints every cell of the current frame through the field's operation.
inline void PaintAll(TSpeckwork& window, const TCellIndices& cells) {
  for (int i = 0; i < CellCount; ++i) window.PaintCell(i % 32, i / 32, Palette[cells[i]]);
}

// The animation as the window holds it, each frame's cells.
inline std::vector<TCellIndices> FrameCells(const TSpeckwork& window) {
  std::vector<TCellIndices> cells;
  for (const TAnimationFrame& frame : window.CurrentAnimation().Frames) {
    TCellIndices field{};
    EXPECT_FALSE(FieldCellsOf(frame.Cells, field)) << "the window holds 32 x 32 frames";
    cells.push_back(field);
  }
  return cells;
}

// Three frames painted red, green and blue (palette indices 0, 1 and 2), the
// third current.
inline void ThreeFrames(TSpeckwork& window) {
  PaintAll(window, Uniform(0));
  window.addframe1->Action()->trigger();
  PaintAll(window, Uniform(1));
  window.addframe1->Action()->trigger();
  PaintAll(window, Uniform(2));
}

// The cells a preview of 4 pixels a dot shows, read at the middle of each dot.
inline TCellIndices PreviewCells(const TImage& preview) {
  TCellIndices cells{};
  for (int i = 0; i < CellCount; ++i) {
    const TColor color = preview.Canvas->GetPixel(i % 32 * 4 + 2, i / 32 * 4 + 2);
    cells[i] = static_cast<std::uint8_t>(IndexOfColor(color));
  }
  return cells;
}

// Processes events until `condition` holds; false when `timeoutMs` passed first.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

// Processes events for `periodMs`, checking `condition` all along; false as soon
// as it fails. For what must not happen: give a period long enough for the event
// ruled out to come even when it comes late.
inline bool HoldsFor(const std::function<bool()>& condition, int periodMs) {
  QDeadlineTimer deadline(periodMs);
  while (!deadline.hasExpired()) {
    if (!condition()) return false;
    QTest::qWait(5);
  }
  return condition();
}

// Delivers a timer's tick now, through its own timeout signal as the end of its
// interval does, so a test decides when the tick comes instead of waiting for it.
inline void Tick(QTimer& timer) {
  QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
}

// A pixel Qt shows, as the platform's colour value 0x00BBGGRR.
inline TColor ColorOf(QRgb rgb) {
  return static_cast<TColor>(qRed(rgb)) | static_cast<TColor>(qGreen(rgb)) << 8 |
         static_cast<TColor>(qBlue(rgb)) << 16;
}

// Every pixel of a canvas, row by row.
struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<TColor> Pixels;

  TColor At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
  friend bool operator==(const Picture&, const Picture&) = default;
};

inline Picture Snapshot(const TCanvas& canvas) {
  Picture picture{canvas.Width(), canvas.Height(), {}};
  picture.Pixels.reserve(static_cast<std::size_t>(canvas.Width() * canvas.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) picture.Pixels.push_back(canvas.GetPixel(x, y));
  }
  return picture;
}

// The smallest rectangle holding every pixel that differs; empty when none does.
inline TRect ChangedArea(const Picture& before, const Picture& after) {
  TRect area{};
  bool any = false;
  for (int y = 0; y < before.Height; ++y) {
    for (int x = 0; x < before.Width; ++x) {
      if (before.At(x, y) == after.At(x, y)) continue;
      if (!any) {
        area = TRect{x, y, x + 1, y + 1};
        any = true;
      } else {
        area.Left = std::min(area.Left, x);
        area.Top = std::min(area.Top, y);
        area.Right = std::max(area.Right, x + 1);
        area.Bottom = std::max(area.Bottom, y + 1);
      }
    }
  }
  return area;
}

// The colour the grid is drawn in.
inline TColor GridColor() { return ColorToRGB(clAppWorkSpace); }

// Whether pixel (x, y) of a freshly drawn grid carries the grid colour. Lines lie
// every 8 pixels; those at 0, 128 and 256 are 2 pixels wide, the second pixel on
// the left of (or above) the line, so the line at 0 shows one pixel inside the
// picture. Lines end before their end point: the vertical ones cover rows 0..255,
// the horizontal ones columns 0..255, and pixel (256, 256) belongs to none.
inline bool OnGrid(int x, int y) {
  auto onLine = [](int p) { return p % 8 == 0 || p == 127 || p == 255; };
  return (onLine(x) && y <= 255) || (onLine(y) && x <= 255);
}

// Pixels of the field's picture that lie on a grid line; a painted cell never
// covers them (the two-pixel lines' inner pixels at 127 and 255 are cell pixels).
inline bool OnGridLineItself(int x, int y) {
  return (x % 8 == 0 && y <= 255) || (y % 8 == 0 && x <= 255);
}

// Presses, moves and releases over Image1, delivered to the window at the
// position of the given picture pixel, as the windowing system delivers them.
// Positions may lie outside the picture; a held button keeps the field as
// receiver. Buttons still held are released when the mouse goes away.
class FieldMouse {
 public:
  explicit FieldMouse(TSpeckwork& window) : window_(window) {}
  FieldMouse(const FieldMouse&) = delete;
  FieldMouse& operator=(const FieldMouse&) = delete;
  ~FieldMouse() {
    for (Qt::MouseButton button : std::set<Qt::MouseButton>(held_)) Release(button, last_);
  }

  void Press(Qt::MouseButton button, QPoint pixel) {
    last_ = pixel;
    held_.insert(button);
    QTest::mousePress(Handle(), button, {}, ToWindow(pixel));
  }
  void Move(QPoint pixel) {
    last_ = pixel;
    QTest::mouseMove(Handle(), ToWindow(pixel));
  }
  void Release(Qt::MouseButton button, QPoint pixel) {
    last_ = pixel;
    held_.erase(button);
    QTest::mouseRelease(Handle(), button, {}, ToWindow(pixel));
  }

  QPoint ToWindow(QPoint pixel) const { return window_.Image1->mapTo(&window_, pixel); }

 private:
  QWindow* Handle() const { return window_.windowHandle(); }

  TSpeckwork& window_;
  std::set<Qt::MouseButton> held_;
  QPoint last_;
};
