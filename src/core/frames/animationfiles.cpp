/*
 * Moves whole GIFs between disk and memory: a read is bounded in size before anything is decoded,
 * and a save encodes everything first, so an animation the encoder refuses leaves the file on disk
 * untouched.
 */
#include "core/frames/animationfiles.h"

#include <string>

#include "core/save/patternfiles.h"

bool IsGifFile(const std::filesystem::path& path) {
  std::string start;
  return !ReadFileStart(path, 6, TLongerFile::Cut, start) && IsGif(start);
}

TStatus LoadAnimationFile(const std::filesystem::path& path, TAnimation& animation) {
  std::string bytes;
  if (TStatus error = ReadFileStart(path, MaxAnimationFileSize, TLongerFile::Refused, bytes)) {
    return error;
  }
  TStatus error = DecodeGifAnimation(bytes, animation);
  if (error) error->Path = path;
  return error;
}

TStatus SaveAnimationFile(const std::filesystem::path& path, const TAnimation& animation) {
  std::string bytes;
  if (TStatus error = EncodeGif(animation, bytes)) {
    error->Path = path;
    return error;
  }
  return SaveFileSafely(path, bytes);
}
