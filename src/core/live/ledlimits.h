// The most LEDs a frame of each live protocol carries, said in the protocol's
// own terms. E1.31, Art-Net and DDP carry every display (MaxLedCount): E1.31 and
// Art-Net in universes (port addresses) of 170 LEDs, DDP at byte offsets of 32
// bits. tpm2 and OPC give a frame's colour bytes in a 16-bit length, so they
// carry 65,535 bytes, 21,845 LEDs; Adalight, the other serial protocol, is held
// to the same frame. A display with more LEDs than its protocol carries is
// refused before anything is sent (LiveSettingsProblem and send's wiring).
#pragma once

#include "core/live/target.h"
#include "core/wiring/wiring.h"

// The 16-bit length of a tpm2 frame or an OPC message, in whole LEDs.
inline constexpr int SixteenBitLengthLeds = 65535 / 3;  // 21,845

// The limit of `protocol`: its LEDs and the words of a refusal, as in "a panel
// of 256 x 128 is 32768 LEDs: tpm2 carries at most 21845 LEDs (its 16-bit
// length counts 65535 colour bytes)".
const TLedLimit& LedLimitOf(TLiveProtocol protocol);
