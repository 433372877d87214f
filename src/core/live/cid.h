// The CID of an E1.31 source: a UUID that names this installation to receivers,
// so two installations are two sources, each with its own sequence numbers.
// It is made once at random and kept by whoever sends (the window's settings,
// speckwork-cli's configuration file).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

using TCid = std::array<std::uint8_t, 16>;

// A fresh version 4 (random) UUID from the system's random source.
TCid NewCid();

// The UUID's usual text: 8-4-4-4-12 lower-case hexadecimal digits.
std::string CidText(const TCid& cid);

// The CID the usual text (either case) names; InvalidArgument with the reason
// when it names none. The nil UUID (all zero) is refused, as no source may use it.
TResult<TCid> ParseCid(std::string_view text);
