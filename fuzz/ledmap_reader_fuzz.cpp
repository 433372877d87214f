// Fuzz target for the LED map reader (ledmap.json). For every input it checks
// that ParseLedMap
//  - never reads past the input (handed over in a heap block of exactly its
//    size, so AddressSanitizer sees any overrun) and never crashes or leaks,
//  - hands over a map of Width x Height places, each -1 or an LED below the
//    limit, no LED at two places, and at least one LED,
//  - refuses with NotAPattern and a reason that starts with its line and column,
// and that a map read is written and read back to the same map, and that a
// wiring of it lays every LED where the map says.
// Any broken check aborts, which libFuzzer and the corpus replay both report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/wiring/ledmap.h"
#include "core/wiring/wiring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size, const std::string& detail = {}) {
  std::fprintf(stderr, "LED map reader: %s (input of %zu bytes)%s%s\n", what, size,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

constexpr int kLedLimit = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const TResult<TLedMap> read = ParseLedMap(std::string_view(copy.get(), size), kLedLimit);
  if (!read.Ok()) {
    if (read.Error()->Kind != TErrorKind::NotAPattern) Fail("refused as another kind", size);
    if (read.Error()->Reason.rfind("line ", 0) != 0) {
      Fail("a refusal without its line", size, read.Error()->Reason);
    }
    return 0;
  }
  const TLedMap& map = read.Value();
  if (map.Width < 1 || map.Height < 1 ||
      static_cast<std::size_t>(map.Width) * static_cast<std::size_t>(map.Height) !=
          map.Leds.size()) {
    Fail("a map whose size is not its places", size);
  }
  std::vector<bool> seen(kLedLimit, false);
  bool any = false;
  for (const int led : map.Leds) {
    if (led < -1 || led >= kLedLimit) Fail("an LED past the limit", size);
    if (led < 0) continue;
    if (seen[static_cast<std::size_t>(led)]) Fail("an LED at two places", size);
    seen[static_cast<std::size_t>(led)] = true;
    any = true;
  }
  if (!any) Fail("a map with no LED", size);
  const TResult<TLedMap> again = ParseLedMap(LedMapText(map), kLedLimit);
  if (!again.Ok()) Fail("the map written is refused", size, again.Error()->Reason);
  if (!(again.Value() == map)) Fail("the map written reads back otherwise", size);
  TWiring wiring;
  wiring.Map = map;
  const TDisplayLayout layout = DisplayLayoutOf(wiring);
  if (layout.LedAt != map.Leds) Fail("the wiring moved an LED", size);
  return 0;
}
