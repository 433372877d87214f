#pragma once
#include <stdint.h>
struct CRGB {
  uint8_t r, g, b;
};
