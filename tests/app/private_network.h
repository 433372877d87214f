// A network and a configuration folder of the test program's own, for the window
// tests of live output: a private network namespace with its loopback up, and
// XDG_CONFIG_HOME pointed at a temporary folder that goes when the program ends.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

// Makes both once for the process, before anything opens a socket or reads a
// setting; the folder is made under /tmp from `folderPattern` (ending in
// XXXXXX). False when the namespace cannot be made (it needs root).
inline bool MakePrivateNetworkAndConfig(const char* folderPattern) {
  // The configuration folder goes when the program ends, whatever its tests did.
  static struct TConfigFolder {
    std::filesystem::path Path;
    ~TConfigFolder() {
      std::error_code ignored;
      if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
  } config;
  std::string folder = folderPattern;
  if (mkdtemp(folder.data()) == nullptr) return false;
  config.Path = folder;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}
