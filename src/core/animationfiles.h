// The disk layer of animations: reading a GIF file into frames, and saving them
// with the safe save of the pattern files.
#pragma once

#include <cstddef>
#include <filesystem>

#include "animation.h"
#include "patterns.h"

// The largest GIF file read: far above any animation of MaxAnimationFrames
// frames of 32 x 32 dots, and small enough to hold in memory.
inline constexpr std::size_t MaxAnimationFileSize = 64u << 20;

// Whether the file starts as a GIF does; false for anything that cannot be read.
bool IsGifFile(const std::filesystem::path& path);

// Reads a GIF file into `animation` (DecodeGifAnimation's form). Missing and
// NotReadable as LoadPatternFile gives them, a file larger than
// MaxAnimationFileSize NotAPattern, the decoder's errors with the file named. On
// any error `animation` is left as it was.
TFileResult LoadAnimationFile(const std::filesystem::path& path, TAnimation& animation);

// Writes the animation as a GIF with SavePatternFile's guarantees.
TFileResult SaveAnimationFile(const std::filesystem::path& path, const TAnimation& animation);
