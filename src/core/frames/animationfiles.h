// The disk layer of animations: reading a GIF file into frames, and saving them
// with the safe save of the pattern files.
#pragma once

#include <cstddef>
#include <filesystem>

#include "core/formats/patterns.h"
#include "core/frames/animation.h"

// The largest GIF read, by the window and by speckwork-cli alike: far above any
// animation of MaxAnimationFrames frames of 32 x 32 dots (EncodeGif writes one
// of 10,000 frames of noise in all nine colours in 5.1 MiB), and small enough that the bytes a read
// steps over without decoding (MaxGifDecodedPixels bounds the rest) take a
// moment.
inline constexpr std::size_t MaxAnimationFileSize = 16u << 20;

// Whether the file starts as a GIF does; false for anything that cannot be read.
bool IsGifFile(const std::filesystem::path& path);

// Reads a GIF file into `animation` (DecodeGifAnimation's form). Missing and
// NotReadable as LoadPatternFile gives them, a file larger than
// MaxAnimationFileSize NotAPattern, the decoder's errors with the file named. On
// any error `animation` is left as it was.
TStatus LoadAnimationFile(const std::filesystem::path& path, TAnimation& animation);

// Writes the animation as a GIF with SaveFileSafely's guarantees.
TStatus SaveAnimationFile(const std::filesystem::path& path, const TAnimation& animation);
