// Speckwork live output receiver: a 32 x 32 WS2812 matrix on an Arduino (a Mega
// 2560, or any board with the RAM for 3,072 colour bytes) shows the frames that
// `speckwork-cli send tpm2:/dev/ttyACM0` or `adalight:/dev/ttyACM0` sends.
//
//   tpm2      0xC9 0xDA, length (2 bytes, high first), the colour bytes, 0x36
//   Adalight  'A' 'd' 'a', LED count - 1 (2 bytes, high first), those two XOR
//             0x55, the colour bytes
//
// The bytes arrive in wiring order, already in the matrix's colour order and
// brightness, so the sketch copies them to the LEDs as they are: give send the
// same --serpentine, --rotate, --flip-x, --flip-y and --order GRB (for WS2812)
// the matrix is wired for, and the baud rate below with --baud.
//
// Built with SPECKWORK_ECHO defined, the sketch drives no LEDs: where it would
// show a frame it holds interrupts off for as long as FastLED's write of 1,024
// WS2812 LEDs does (30 us an LED), reading nothing, as the real sketch does, and
// then writes the frame ("F", the protocol's letter, the colour bytes) on the
// second serial port (Serial1, TX1) at 1,000,000 baud (ECHO_BAUD) from a copy, a few bytes at
// a time between the bytes it receives, so a test can check what arrived. The
// copy goes out in 31 ms, well before the next frame has arrived at 115200 baud.
#include <FastLED.h>

#ifndef DATA_PIN
#define DATA_PIN 6
#endif
#ifndef BAUD
#define BAUD 115200
#endif
#ifndef ECHO_BAUD
#define ECHO_BAUD 1000000
#endif

static const uint16_t LedCount = 1024;
static CRGB leds[LedCount];

enum State : uint8_t { Idle, Header, Data, Tpm2End };

static State state = Idle;
static char protocol = 0;       // 'T' tpm2, 'A' Adalight
static uint8_t header[5];
static uint8_t headerLength = 0;
static uint16_t expected = 0;   // colour bytes of this frame
static uint16_t received = 0;

#ifdef SPECKWORK_ECHO
static uint8_t echo[2 + sizeof leds];  // the last frame shown, as it is written back
static uint16_t echoLength = 0;
static uint16_t echoed = 0;

// Writes what the TX buffer has room for now, and no more, so that reading is
// never held up for longer than that takes.
static void writeEcho() {
  for (int room = Serial1.availableForWrite(); room > 0 && echoed < echoLength; --room) {
    Serial1.write(echo[echoed++]);
  }
}
#endif

static void showFrame() {
#ifdef SPECKWORK_ECHO
  while (echoed < echoLength) writeEcho();  // the last frame's echo, if still going out
  echo[0] = 'F';
  echo[1] = protocol;
  memcpy(echo + 2, leds, expected);
  echoLength = 2 + expected;
  echoed = 0;
  // FastLED's WS2812 write: 24 bits of 1.25 us an LED with interrupts off.
  noInterrupts();
  for (uint8_t half = 0; half < 2; ++half) delayMicroseconds(15 * LedCount);
  interrupts();
#else
  FastLED.show();
#endif
}

static void take(uint8_t byte) {
  switch (state) {
    case Idle:
      headerLength = 0;
      if (byte == 0xC9) {
        protocol = 'T';
        state = Header;
      } else if (byte == 'A') {
        protocol = 'A';
        state = Header;
      }
      return;
    case Header:
      header[headerLength++] = byte;
      if (protocol == 'T' && headerLength == 3) {
        expected = (uint16_t(header[1]) << 8) | header[2];
        if (header[0] != 0xDA || expected > sizeof leds) {
          state = Idle;
          return;
        }
      } else if (protocol == 'A' && headerLength == 5) {
        if (header[0] != 'd' || header[1] != 'a' || (header[2] ^ header[3] ^ 0x55) != header[4]) {
          state = Idle;
          return;
        }
        const uint32_t count = ((uint32_t(header[2]) << 8) | header[3]) + 1;
        if (count > LedCount) {
          state = Idle;
          return;
        }
        expected = uint16_t(count * 3);
      } else {
        return;
      }
      received = 0;
      state = expected == 0 ? (protocol == 'T' ? Tpm2End : Idle) : Data;
      return;
    case Data:
      reinterpret_cast<uint8_t*>(leds)[received++] = byte;
      if (received < expected) return;
      if (protocol == 'T') {
        state = Tpm2End;
      } else {
        showFrame();
        state = Idle;
      }
      return;
    case Tpm2End:
      if (byte == 0x36) showFrame();
      state = Idle;
      return;
  }
}

void setup() {
#ifndef SPECKWORK_ECHO
  FastLED.addLeds<WS2812B, DATA_PIN, RGB>(leds, LedCount);  // send --order GRB
  FastLED.clear(true);
#endif
  Serial.begin(BAUD);
#ifdef SPECKWORK_ECHO
  Serial1.begin(ECHO_BAUD);
#endif
}

void loop() {
  while (Serial.available() > 0) take(uint8_t(Serial.read()));
#ifdef SPECKWORK_ECHO
  writeEcho();
#endif
}
