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
// Built with SPECKWORK_ECHO defined, the sketch shows nothing and writes every
// frame it received back over the serial line instead ("F", then the protocol's
// letter, then the colour bytes), so a test can check what arrived.
#include <FastLED.h>

#ifndef DATA_PIN
#define DATA_PIN 6
#endif
#ifndef BAUD
#define BAUD 115200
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

static void showFrame() {
#ifdef SPECKWORK_ECHO
  Serial.write('F');
  Serial.write(protocol);
  Serial.write(reinterpret_cast<const uint8_t*>(leds), expected);
  Serial.flush();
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
}

void loop() {
  while (Serial.available() > 0) take(uint8_t(Serial.read()));
}
