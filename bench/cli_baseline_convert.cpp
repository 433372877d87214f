// The baseline of `speckwork-cli convert x.dat out`: a minimal C++ program that
// reads the same 1025 bytes and writes the same two files (the colour text made
// by hand with snprintf) with the same steps: each to a temporary file in the
// target folder, synced, renamed, the folder synced once at the end.
//   cli_baseline_convert INPUT BASE
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool WriteSafely(const std::string& target, const std::string& bytes) {
  std::string name = target + ".XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      ::fsync(fd) == 0;
  return ::close(fd) == 0 && written && ::rename(name.c_str(), target.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  unsigned char data[1025];
  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0 || ::read(in, data, sizeof data) < 1024) return 3;
  ::close(in);

  // Row-major cells from file cell order; then the masks of each group.
  unsigned char cells[1024];
  for (int n = 0; n < 1024; ++n) cells[n / 32 * 32 + 8 * (n % 32 / 8) + 7 - n % 8] = data[n];
  static const bool kLights[9][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1},
                                     {0, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
  std::string text = "{ ";
  char group[32];
  for (int y = 0; y < 32; ++y) {
    text += '{';
    for (int g = 0; g < 4; ++g) {
      unsigned masks[3] = {0, 0, 0};
      for (int k = 0; k < 8; ++k) {
        for (int e = 0; e < 3; ++e) masks[e] |= kLights[cells[y * 32 + 8 * g + k]][e] << k;
      }
      std::snprintf(group, sizeof group, "{0x%x,0x%x,0x%x", masks[0], masks[1], masks[2]);
      text += group;
      text += g < 3 ? "}," : y < 31 ? "}},\r\n  " : "}} };\r\n";
    }
  }
  const std::string base = argv[2];
  if (!WriteSafely(base + ".txt", text)) return 4;
  if (!WriteSafely(base + ".dat", std::string(reinterpret_cast<char*>(data), 1024) + '\n'))
    return 4;
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}
