// Fuzz target for the pattern data reader. For every input it checks that
// DecodePattern
//  - never reads past the input (the input is handed over in a heap block of
//    exactly its size, so AddressSanitizer sees any overrun),
//  - accepts exactly the inputs of at least 1024 bytes whose first 1024 bytes are
//    all palette indices 0..8, and refuses every other with a reason,
//  - decodes an accepted input so that saving its cells in colour writes back the
//    first 1024 input bytes followed by a line feed.
// Any broken check aborts, which libFuzzer and the corpus replay both report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/formats/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size, const std::string& detail = {}) {
  std::fprintf(stderr, "pattern reader: %s (input of %zu bytes)%s%s\n", what, size,
               detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// The acceptance rule, worked out from the bytes alone.
bool IsPatternData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < static_cast<std::size_t>(CellCount)) return false;
  for (int n = 0; n < CellCount; ++n) {
    if (bytes[n] > BlackIndex) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
  if (size > 0) std::memcpy(block.get(), data, size);
  const std::span<const std::uint8_t> input(block.get(), size);

  TCellIndices cells{};
  const TStatus error = DecodePattern(input, cells);
  const bool expected = IsPatternData(input);
  if (error.has_value() == expected) {
    Fail(expected ? "refused a pattern data file" : "accepted an input that is no pattern", size,
         error ? error->Reason : std::string());
  }
  if (error) {
    if (error->Reason.empty()) Fail("refused without a reason", size);
    if (error->Kind != TErrorKind::NotAPattern) Fail("refused as something else", size);
    return 0;
  }

  TCellSamples samples{};
  for (int i = 0; i < CellCount; ++i) {
    const unsigned index = cells[i];
    if (index > static_cast<unsigned>(BlackIndex)) Fail("decoded a cell outside the palette", size);
    samples[i] = Palette[index];
  }
  const std::string written = ColorPatternBytes(samples).Data;
  if (written.size() != PatternDataSize)
    Fail("colour save wrote a data file of the wrong size", size);
  if (std::memcmp(written.data(), input.data(), CellCount) != 0) {
    Fail("colour save of the decoded cells differs from the input", size);
  }
  if (written[CellCount] != '\n') Fail("colour save did not end in a line feed", size);
  return 0;
}
