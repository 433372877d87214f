// Animations: frames of the dot field, each shown for its delay, played a number
// of times; and their file, the animated GIF, encoded and decoded on memory with
// giflib. No Qt, no disk: the disk layer (SaveFileSafely) and the programs sit
// above this. The encoder is in gifencode.cpp, the decoder and composer in
// gifdecode.cpp, the checks and the GIF-to-cells reading in animation.cpp.
//
// The GIF written:
// - GIF89a, one global colour table holding the nine palette colours (the RGB
//   values of Palette, as the PNG output has them) and, for drawn pictures, the
//   other colours those pictures use (grid lines) after them, padded with black
//   to a power of two entries, at least one to spare; no local tables. The
//   palette colours are ordered by how many frames' written rectangles show
//   them, most first (ties in palette order), so that the colours most frames
//   need have the low indices; the screen's background is black's index.
// - A NETSCAPE2.0 application extension when the animation does not play exactly
//   once: its number is the repeats after the first play (LoopCount - 1), and 0
//   for LoopCount 0 (forever). Without it a GIF plays once.
// - Per frame a graphic control extension (delay DelayMs / 10 hundredths,
//   disposal 1 "do not dispose") and the image of the smallest rectangle that
//   holds every pixel changed since the previous frame; the first frame is
//   whole, and a frame equal to the previous one is the 1 x 1 image of its
//   top-left pixel, so it keeps its own delay. Inside the rectangle, pixels
//   that did not change are written as a transparent index when that encodes
//   smaller (giflib tries both): the lowest index that no changed pixel shows,
//   which may be that of a colour the unchanged pixels show. Each image's LZW
//   code size is as small as its largest index needs (at least 2), not the
//   table's.
// The same animation always gives the same bytes.
//
// The GIF read: any GIF a browser shows whose frames fit the reader's budget of
// decoded pixels (MaxGifDecodedPixels). Every frame is composed onto the
// logical screen as a browser composes it (disposal methods none, background and
// previous, the latter two restoring the frame's area to transparent or to what
// was there before it; transparent pixels; local colour tables; interlaced
// frames; frames smaller than the screen or reaching past its edge, clipped),
// and each composed screen is handed over as RGBA, never-painted pixels
// transparent (alpha 0), all others opaque.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field/cellgrid.h"
#include "core/field/field.h"
#include "core/field/surface.h"
#include "core/formats/patterns.h"
#include "core/pictures/rgbaimage.h"

// A GIF's 1 hundredth is played as 100 ms by browsers, ffmpeg and DecodeGif, so
// 10 ms would not come back: 20 ms (2 hundredths) is the shortest delay kept.
inline constexpr int MinFrameDelayMs = 20;
inline constexpr int MaxFrameDelayMs = 655350;  // the most a GIF's 16-bit hundredths hold
inline constexpr int DefaultFrameDelayMs = 100;
inline constexpr int MaxAnimationFrames = 10000;
// Loop counts are plays: 0 plays forever, 1 once, at most 65536 (65535 repeats).
inline constexpr int MaxLoopCount = 65536;
// The widest and highest GIF screen or frame read at all, checked before anything
// of its size is allocated, so a hostile file cannot ask for gigabytes.
inline constexpr int MaxGifSide = 4096;
// The most pixels the reader decodes for one GIF, all frames together: two
// screens of the largest size, 33,554,432. Only what can show is decoded (the
// rows of a frame up to its last one on the screen, nothing of a frame wholly
// off it), and only that counts. It bounds every read's work: each frame's
// composing and disposal, and the part of the screen it changes, lie within
// what it decoded. MaxAnimationFrames frames of 32 x 32 take 10,240,000; a
// photo of 4096 x 4096, 130 frames of 500 x 500 or 16 of 1920 x 1080 pass
// too. giflib decodes the worst of them (runs of one colour) at over 100 million
// pixels a second of CPU, so a read stays well under a second, short enough to
// run on the window's GUI thread (docs/performance.md has the figures).
inline constexpr std::size_t MaxGifDecodedPixels = std::size_t{2} * MaxGifSide * MaxGifSide;
// The most dots the frames of one animation hold together, 67,108,864: as many
// pixels as one command of speckwork-cli draws, so that every animation read can
// be written as a GIF. MaxAnimationFrames frames of 32 x 32 take 10,240,000 and
// 1,024 of 256 x 256 all of it. A GIF's frames that change nothing are decoded
// at no cost and copy the frame before, so without this bound a small GIF of
// large frames would ask for gigabytes.
inline constexpr std::size_t MaxAnimationDots = std::size_t{1} << 26;

struct TAnimationFrame {
  TCellGrid Cells{};  // palette indices 0..8, row-major; 32 x 32 unless made otherwise
  int DelayMs = DefaultFrameDelayMs;

  friend bool operator==(const TAnimationFrame&, const TAnimationFrame&) = default;
};

// Every frame of one animation has one size.
struct TAnimation {
  std::vector<TAnimationFrame> Frames;  // in playing order
  int LoopCount = 0;                    // plays; 0 = forever

  friend bool operator==(const TAnimation&, const TAnimation&) = default;
};

// The size of the animation's frames: its first frame's, 32 x 32 without one.
TGridSize AnimationSize(const TAnimation& animation);

// Why frame `frame` (numbered from 1) of `added` dots cannot follow frames of
// `size` dots: "frame 3 is 16 x 16 dots, the frames before it 32 x 32; every
// frame of an animation has one size".
std::string OtherSizeReason(int frame, TGridSize added, TGridSize size);

// True for a delay a frame may have: 20 to 655,350 ms, a multiple of 10.
constexpr bool IsFrameDelay(int ms) {
  return ms >= MinFrameDelayMs && ms <= MaxFrameDelayMs && ms % 10 == 0;
}

// What a delay must be, for the messages that refuse one.
inline constexpr char FrameDelayRule[] =
    "20 to 655350 ms in steps of 10 (a GIF's 10 ms plays as 100 ms)";

// Every frame of the animation made the part `crop` names; InvalidArgument
// (CropProblem's) when it reaches past the frames, the animation then as it was.
TStatus CropAnimation(TAnimation& animation, const TCrop& crop);

// Why the animation cannot be written (NotWritable, with a readable reason);
// nothing when it can. It needs 1 to MaxAnimationFrames frames of one size,
// MaxAnimationDots dots in all, delays that pass IsFrameDelay, a loop count of 0
// to MaxLoopCount and cell indices 0..8.
TStatus AnimationProblem(const TAnimation& animation);

// The picture a frame is drawn as, for GIFs that show more than one pixel a dot.
// Every frame's picture must have the same size, at most MaxGifSide a side, and
// be built from palette colours and a few colours that do not depend on the
// cells (the grid). It is handed cells of the animation's size.
using TFramePicture = std::function<TCanvas(const TCellGrid& cells)>;

// Encodes the animation as a GIF of its frames' size, one pixel a dot, into
// `bytes`. An animation AnimationProblem refuses is its error, and a failure of
// giflib (out of memory) is NotWritable; either leaves `bytes` as they were.
TStatus EncodeGif(const TAnimation& animation, std::string& bytes);
// The same with each frame drawn by `picture`: the table holds the palette and
// then every other colour of the pictures of the nine one-colour frames.
TStatus EncodeGif(const TAnimation& animation, const TFramePicture& picture, std::string& bytes);

// True when the bytes start as a GIF ("GIF87a" or "GIF89a").
bool IsGif(std::string_view bytes);

// Called once per frame, in order, with the composed screen, the part of it that
// may differ from the screen handed over before (outside `changed` every pixel is
// as it was; the first screen's is the whole screen; empty when nothing changed)
// and the frame's delay in ms (a GIF's 0 or 1 hundredth reads as 100 ms, as
// browsers show it; others are hundredths x 10). The screen is only valid during
// the call. An error stops the decoding and is returned as it is.
using TGifFrameSink =
    std::function<TStatus(const TRgbaImage& screen, const TRect& changed, int delayMs)>;

// Decodes the GIF in `bytes`, handing every composed frame to `onFrame`, and sets
// `loopCount` to its plays (0 forever, 1 without a loop extension). `checkSize`
// (may be empty) is asked about the screen's size before it is allocated. Errors
// (NotAPattern, with a readable reason, the frame numbered from 1 where one is
// concerned): not a GIF; truncated or damaged; a screen or frame wider or higher
// than MaxGifSide, or a screen of no pixels; a frame with no colour table; no
// frame at all; more than MaxAnimationFrames frames (refused when the next frame
// starts, before it is decoded); frames that need more than MaxGifDecodedPixels
// decoded in all (refused before the frame that would pass it is decoded); a
// screen size `checkSize` refuses (its error as it is). A frame's data after its
// last row on the screen is stepped over unexpanded, so damage there goes
// unseen, as a browser showing the screen would not see it either. Frames handed
// over before an error stay handed over: a caller that wants all or nothing
// keeps them aside until the call succeeds.
TStatus DecodeGif(std::string_view bytes, const TImageSizeCheck& checkSize,
                  const TGifFrameSink& onFrame, int& loopCount);

// The animation of a GIF whose composed pixels are all palette colours,
// transparent pixels reading as black, one dot a pixel at the GIF's screen
// size: the form EncodeGif writes. A screen larger than a frame (GridSizeProblem),
// frames of more than MaxAnimationDots dots in all (refused when the frame that
// would pass it is composed) and other colours are NotAPattern, naming the size,
// or the frame and the pixel. On any error `animation` is left as it was.
TStatus DecodeGifAnimation(std::string_view bytes, TAnimation& animation);
