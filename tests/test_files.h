// Files for the tests of every area: a temporary folder that is removed again,
// whole-file reads and writes, and the golden files kept once in tests/data.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const char* prefix = "speckwork-test") {
    std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` as the file `name` in the folder, as WriteAll does; its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// A regular file's bytes; nullopt for anything else (missing, a folder, unreadable).
inline std::optional<std::string> ReadRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes `bytes` as the whole file, making the folders above it; throws when it
// cannot, so a test never goes on from a file it did not make.
inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::filesystem::path TemporaryFolder::Write(const std::string& name,
                                                    const std::string& bytes) const {
  const std::filesystem::path path = path_ / name;
  WriteAll(path, bytes);
  return path;
}

// A golden file of tests/data.
inline std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(SPECKWORK_TEST_DATA_DIR) / name;
}
// Its bytes; a missing golden file is an error, not an empty expectation.
inline std::string Golden(const std::string& name) {
  if (!std::filesystem::is_regular_file(GoldenPath(name))) {
    throw std::runtime_error("no golden file " + GoldenPath(name).string());
  }
  return ReadAll(GoldenPath(name));
}
