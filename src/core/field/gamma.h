// Gamma: the colour bytes an output sends bent so that LEDs, whose light grows
// with the byte in a straight line, look as the screen does. Each channel v
// becomes round(255 x (v / 255)^G); G = 1 leaves every byte as it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr double DefaultGamma = 1.0;
// The gammas taken: 0.1 to 5 covers every curve a receiver or LED library
// offers (WLED's and FastLED's 2.2 to 2.8 among them) and nothing that leaves
// only black and full values.
inline constexpr double MinGamma = 0.1;
inline constexpr double MaxGamma = 5.0;
// What a gamma must be, for the messages that refuse one.
inline constexpr char GammaRule[] = "a number from 0.1 to 5 (1 leaves the colours as they are)";

// The byte each of the 256 values is sent as.
using TGammaTable = std::array<std::uint8_t, 256>;

// One value bent: round(255 x (v / 255)^gamma), `v` itself for 1.
std::uint8_t GammaByte(std::uint8_t v, double gamma);
// The table of `gamma`: GammaByte of each value.
TGammaTable GammaTable(double gamma);

// A gamma as typed, "2.2" or "1": a decimal number from MinGamma to MaxGamma
// with an optional fraction; nothing for any other text.
std::optional<double> GammaOf(std::string_view text);

// The gamma as GammaOf reads it back, in its shortest form: "2.2", "1".
std::string GammaText(double gamma);
