// Firmware headers: a pattern as a C header that compiles as C99 and as C++, for
// the displays people wire up. One array per header, in one of three layouts:
//
//   masks   uint8_t [H][G][3] (G = ceil(W / 8), [32][4][3] for 32 x 32): the
//           colour text file's red, green and blue masks, or [H][G] with Mono:
//           the monochrome text file's grey masks. Bit 0 is the leftmost dot of a
//           group of eight, bit 7 with MsbFirst; the last group of a row is
//           padded with zero bits.
//   rgb565  uint16_t [W * H]: row by row from the top-left dot, each dot's palette
//           colour in RGB565 (red bits 15-11, green 10-5, blue 4-0).
//   rgb888  uint32_t [W * H]: 0x00RRGGBB per LED in wiring order, row by row from
//           the top-left; Wiring.Serpentine runs the odd rows right to left. With
//           panels other than one of the pattern's size, an offset or an LED map
//           in Wiring, uint32_t [NAME_LED_COUNT]: every LED of the chain, those
//           off the pattern black.
// NAME_WIDTH and NAME_HEIGHT are W and H, the pattern's size after the turn.
// rgb565 and rgb888 take a gamma: each colour's red, green and blue bytes bent as
// gamma.h says before they are laid out; masks hold no colour bytes to bend.
//
// Before the layout the pattern is turned clockwise by Wiring.Rotate degrees, then
// mirrored left to right (Wiring.FlipX), then top to bottom (Wiring.FlipY).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/field.h"
#include "core/field/gamma.h"
#include "core/formats/identifier.h"
#include "core/formats/outputstream.h"
#include "core/frames/animation.h"
#include "core/wiring/wiring.h"

enum class THeaderTarget { Masks, Rgb565, Rgb888 };

struct THeaderOptions {
  THeaderTarget Target = THeaderTarget::Masks;
  // Keep only grey: the monochrome masks, or grey and black dots in rgb565/rgb888
  // as the monochrome data file keeps them.
  bool Mono = false;
  bool MsbFirst = false;  // masks: the leftmost dot of a group in bit 7, not bit 0
  bool Progmem = false;   // AVR program memory, behind #ifdef __AVR__
  // The turn and the flips every target takes (Rotate clockwise, in degrees: 0,
  // 90, 180 or 270; then FlipX, then FlipY); for rgb888 also the chain: one panel
  // (rows 1, 3, 5, ... right to left when Serpentine), or the panels, the
  // pattern's place and an LED map.
  TWiring Wiring{};
  // The array's name and the prefix of its macros, through HeaderNameOf, so any
  // text gives a header that compiles.
  std::string Name = "pattern";
  // rgb565 and rgb888: each colour byte v as round(255 x (v / 255)^Gamma); 1
  // gives the header as it is without one.
  double Gamma = DefaultGamma;
};

// The target's name on the command line ("masks", "rgb565", "rgb888"), and back,
// and every target's name in order.
std::string_view TargetName(THeaderTarget target);
std::optional<THeaderTarget> TargetOf(std::string_view name);
std::vector<std::string> TargetNames();

// The whole header for `cells` (palette indices 0..8, row-major, of any size),
// LF line ends. The wiring must be usable for the cells' size (WiringProblem).
std::string HeaderBytes(const TCellGrid& cells, const THeaderOptions& options);

// An animation of more than one frame as one header: NAME_FRAME_COUNT,
// NAME_LOOP_COUNT, NAME_delays_ms[NAME_FRAME_COUNT] (uint16_t, or uint32_t when a
// delay exceeds 65,535 ms) and the frames as the target's array with a leading
// [NAME_FRAME_COUNT] dimension, under a comment that states the frame count, the
// loop count and the flash the arrays take. One frame gives HeaderBytes exactly.
std::string AnimationHeaderBytes(const TAnimation& animation, const THeaderOptions& options);
// The same written to `out` as it is made, a frame at a time, never held whole.
void WriteAnimationHeader(const TAnimation& animation, const THeaderOptions& options,
                          TOutputStream& out);
// The bytes AnimationHeaderBytes gives, worked out without making them: every
// frame's initializer has the size of the first's.
std::uint64_t AnimationHeaderSize(const TAnimation& animation, const THeaderOptions& options);
