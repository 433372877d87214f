#include "inputkind.h"

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

TInputKind KindOfInput(std::string_view bytes) {
  if (bytes.substr(0, kPngSignature.size()) == kPngSignature) return TInputKind::Png;
  // A data file's bytes are 0 to 8, so neither whitespace nor "{" starts one.
  const std::size_t first = bytes.find_first_not_of(" \t\r\n\v\f");
  if (first != std::string_view::npos && bytes[first] == '{') return TInputKind::Text;
  return TInputKind::Data;
}
