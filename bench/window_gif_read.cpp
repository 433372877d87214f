// How long the window's read of a GIF file takes (LoadAnimationFile, the call
// behind "animation open", a drop and `speckwork FILE.gif`, all on the GUI
// thread), for the worst cases tests/cli/gifbomb.py makes. For each FILE it
// prints the fastest of five reads and what the read gave:
//   window_gif_read FILE...
#include <chrono>
#include <cstdio>
#include <string>

#include "core/frames/animationfiles.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_gif_read FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    double fastest = 0;
    std::string outcome;
    for (int run = 0; run < 5; ++run) {
      TAnimation animation;
      const auto start = std::chrono::steady_clock::now();
      const TStatus error = LoadAnimationFile(argv[i], animation);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (run == 0 || took.count() < fastest) fastest = took.count();
      outcome =
          error ? "refused: " + error->Reason : std::to_string(animation.Frames.size()) + " frames";
    }
    std::printf("%s: %.3f s, %s\n", argv[i], fastest, outcome.c_str());
  }
  return 0;
}
