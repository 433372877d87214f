#include "core/pictures/inputkind.h"

#include "core/formats/patterntext.h"
#include "core/frames/animation.h"

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

TInputKind KindOfInput(std::string_view bytes) {
  if (bytes.substr(0, kPngSignature.size()) == kPngSignature) return TInputKind::Png;
  if (IsGif(bytes)) return TInputKind::Gif;
  if (StartsAsText(bytes)) return TInputKind::Text;
  return TInputKind::Data;
}
