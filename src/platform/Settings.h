// Values kept between runs in the user's configuration folder, under the
// application's name (QSettings), each under a group and a key.
#pragma once

#include <string>

class TStoredSettings {
 public:
  explicit TStoredSettings(const std::string& group);

  std::string ReadString(const std::string& key, const std::string& fallback) const;
  int ReadInteger(const std::string& key, int fallback) const;
  bool ReadBool(const std::string& key, bool fallback) const;
  void WriteString(const std::string& key, const std::string& value);
  void WriteInteger(const std::string& key, int value);
  void WriteBool(const std::string& key, bool value);

 private:
  std::string group_;
};
