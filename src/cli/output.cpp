#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

int WriteStandardOutputBlock(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

TError StandardOutputError(int error) {
  return TError{"standard output", TErrorKind::NotWritable, std::generic_category().message(error)};
}

TStatus WriteStandardOutput(std::string_view bytes) {
  if (const int error = WriteStandardOutputBlock(bytes)) return StandardOutputError(error);
  return std::nullopt;
}

int PrintStandardOutput(std::string_view text, TExitStatus status) {
  if (TStatus error = WriteStandardOutput(text)) {
    return ReportFailure(ExitOutput, error->Path.string(), error->Reason);
  }
  return status;
}
