// The baseline of `speckwork-cli counts x.dat`: a minimal C++ program that only
// reads the file.
//   cli_baseline_read INPUT
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char data[1025];
  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0 || ::read(in, data, sizeof data) < 1024) return 3;
  ::close(in);
  return 0;
}
