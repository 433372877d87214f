// One input's bytes as pattern frames, its kind told by its content and never
// by a name: a pattern data file, a pattern text file (either form) or a PNG
// image is one frame; a GIF is its frames with their own delays, each screen
// read as an image is. This is where a program that imports pictures starts;
// reading the bytes (a file, standard input) is the program's.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/formats/patterns.h"
#include "core/frames/animation.h"
#include "core/pictures/imagecells.h"

// The most an input other than a data file may hold: far above any pattern text
// or image of a frame's size. A data file's bytes after the 1024th are never
// looked at.
inline constexpr std::size_t MaxInputSize = 16u << 20;

// Decodes a data file or a text file (32 x 32 dots) or a PNG image (at its own
// size, or as `reading` says) into `cells`. Errors carry no path; on one
// `cells` is left as it was.
TStatus DecodePatternInput(std::string_view bytes, const TImageReading& reading, TCellGrid& cells);

// Appends the frames of one input to `animation`: a pattern or PNG as one frame
// shown for `delayMs`, a GIF as its frames with their delays, its loop count put
// in `gifLoopCount`. More than MaxAnimationFrames frames in `animation` in all,
// frames of another size than those already there, or a GIF larger than
// MaxAnimationFileSize, are refused. Errors carry no path;
// a GIF's name the frame they concern, counted from the GIF's first. On an error
// the frames appended before it stay.
TStatus AppendInputFrames(std::string_view bytes, const TImageReading& reading, int delayMs,
                          TAnimation& animation, std::optional<int>& gifLoopCount);
