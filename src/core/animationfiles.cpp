#include "animationfiles.h"

#include <string>

#include "patternfiles.h"

bool IsGifFile(const std::filesystem::path& path) {
  std::string start;
  return !ReadFileStart(path, 6, TLongerFile::Cut, start) && IsGif(start);
}

TFileResult LoadAnimationFile(const std::filesystem::path& path, TAnimation& animation) {
  std::string bytes;
  if (TFileResult error = ReadFileStart(path, MaxAnimationFileSize, TLongerFile::Refused, bytes)) {
    return error;
  }
  TFileResult error = DecodeGifAnimation(bytes, animation);
  if (error) error->Path = path;
  return error;
}

TFileResult SaveAnimationFile(const std::filesystem::path& path, const TAnimation& animation) {
  std::string bytes;
  if (TFileResult error = EncodeGif(animation, bytes)) {
    error->Path = path;
    return error;
  }
  return SavePatternFile(path, bytes);
}
