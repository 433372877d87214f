// The live view's WebSocket on memory: the handshake's accept value, the
// client's masked frames and the checks on every frame head a device sends.
#include "core/device/websocket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A key is hashed with RFC 6455's 36-character GUID behind it, and the 20-byte digest becomes 28
// characters of Base64. An empty key is therefore 36 bytes, which fit one 64-byte block with the
// padding.
TEST(WebSocketHandshake, AcceptIsTheBase64OfTheKeysSha1) {
  // RFC 6455's own example, and keys whose SHA-1 input crosses a block's end.
  EXPECT_EQ(WebSocketAcceptOf("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // Worked out with Python's hashlib and base64 for each key.
  EXPECT_EQ(WebSocketAcceptOf(""), "Kfh9QIsMVZcl6xEPYxPHzW8SZ8w=");
  // 20 + 36 = 56 bytes: the padding needs at least 9 more, so it alone spills into a second block.
  EXPECT_EQ(WebSocketAcceptOf(std::string(20, 'k')), "tSsjsIAvEVIQ+IC5K8+T/OkG8nU=");
  // 76 bytes: the text itself runs into the second block.
  EXPECT_EQ(WebSocketAcceptOf(std::string(40, 'k')), "GVvUU5IihR2eT0KQ2Ib+uuN3v3c=");
  // 136 bytes: two full blocks and a remainder.
  EXPECT_EQ(WebSocketAcceptOf(std::string(100, 'k')), "rWzVOVhJgr+k5nChyKqRW0+OIwk=");
  struct TCase {
    const char* Bytes;
    const char* Text;
  };
  // Lengths 0 to 4 cover both paddings and none. The last case has bytes above 0x7F, which must
  // not be sign-extended, and reaches '/' (value 63).
  for (const TCase& c :
       {TCase{"", ""}, TCase{"f", "Zg=="}, TCase{"fo", "Zm8="}, TCase{"foo", "Zm9v"},
        TCase{"foob", "Zm9vYg=="}, TCase{"\xff\xfe\xfd", "//79"}}) {
    EXPECT_EQ(Base64Of(c.Bytes), c.Text) << c.Bytes;
  }
}

TEST(WebSocketFrames, ClientFramesAreMaskedWithTheLengthInItsForm) {
  // A fixed mask makes the bytes predictable: 'H' is 0x48 ^ 0x37 = 0x7f, and the fifth byte, 'o',
  // starts the mask again: 0x6f ^ 0x37 = 0x58.
  const std::uint8_t mask[4] = {0x37, 0xFA, 0x21, 0x3D};
  // RFC 6455's masked "Hello".
  EXPECT_EQ(ClientFrame(1, "Hello", mask),
            std::string("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
  // Both sides of each step between the 7-bit, 16-bit and 64-bit length forms.
  for (const std::size_t length : {125U, 126U, 65535U, 65536U}) {
    const std::string payload(length, 'x');
    const std::string frame = ClientFrame(2, payload, mask);
    // Without the 4 mask bytes, which follow the length.
    const std::size_t head = length < 126 ? 2 : length <= 65535 ? 4 : 10;
    ASSERT_EQ(frame.size(), head + 4 + length) << length;
    EXPECT_EQ(static_cast<std::uint8_t>(frame[0]), 0x82);
    EXPECT_EQ(static_cast<std::uint8_t>(frame[1]) & 0x80, 0x80) << "masked";
    std::uint64_t said = static_cast<std::uint8_t>(frame[1]) & 0x7F;
    if (head > 2) {
      // The 7 bits held only the marker 126 or 127; the length follows, high byte first, so 00 7E
      // is 126.
      said = 0;
      for (std::size_t i = 2; i < head; ++i) said = said << 8 | static_cast<std::uint8_t>(frame[i]);
    }
    EXPECT_EQ(said, length);
    for (std::size_t i = 0; i < length; ++i) {
      ASSERT_EQ(static_cast<std::uint8_t>(frame[head + 4 + i]) ^ mask[i % 4], 'x') << i;
    }
  }
}

TEST(WebSocketFrames, EveryHeadIsCheckedBeforeItsPayloadIsRead) {
  constexpr std::uint64_t most = 4 * 1024 * 1024;
  struct TCase {
    // A std::string with its size given, since a plain literal would end at its first zero byte.
    std::string Bytes;
    const char* Refusal;  // nullptr: taken (or waited for when HeadBytes is 0)
    std::size_t HeadBytes;
    std::uint64_t Length;
  };
  // 0x0c04 is 3076, and 0x400000 is exactly the limit. The length with only bit 40 set would pass
  // as 0 if cut to 32 bits. Control frames are refused for a length past 125 (0x7e) or a missing
  // final bit (0x09).
  const TCase cases[] = {
      {"", nullptr, 0, 0},
      {"\x82", nullptr, 0, 0},
      {std::string("\x82\x00", 2), nullptr, 2, 0},
      {"\x82\x7e\x0c", nullptr, 0, 0},  // a 16-bit length not all there yet
      {"\x82\x7e\x0c\x04", nullptr, 4, 3076},
      {std::string("\x82\x7f\x00\x00\x00\x00\x00\x40\x00\x00", 10), nullptr, 10, most},
      {std::string("\x82\x7f\x00\x00\x00\x00\x00\x40\x00\x01", 10), "over the 4 MiB", 0, 0},
      {std::string("\x82\x7f\x00\x00\x01\x00\x00\x00\x00\x00", 10), "over the 4 MiB", 0, 0},
      {std::string("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10), "top bit", 0, 0},
      {"\xc2\x05", "extension bits", 0, 0},
      {"\x82\x85", "masked frame", 0, 0},
      {"\x83\x01", "unknown kind 3", 0, 0},
      {std::string("\x89\x7e\x00\x7e", 4), "control frame", 0, 0},
      {std::string("\x09\x00", 2), "control frame", 0, 0},
      {std::string("\x88\x02", 2), nullptr, 2, 2},
  };
  for (const TCase& c : cases) {
    const TResult<TFrameHead> head = ReadFrameHead(c.Bytes, most);
    if (c.Refusal != nullptr) {
      ASSERT_FALSE(head.Ok()) << c.Refusal;
      EXPECT_NE(head.Error()->Reason.find(c.Refusal), std::string::npos) << head.Error()->Reason;
      continue;
    }
    ASSERT_TRUE(head.Ok()) << head.Error()->Reason;
    EXPECT_EQ(head.Value().HeadBytes, c.HeadBytes);
    EXPECT_EQ(head.Value().Length, c.Length);
  }
}

}  // namespace
