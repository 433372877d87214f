// E1.31 as another program reads it: the encoder's packets written to a capture
// file and decoded by Wireshark's ACN dissector (tshark), field by field. Skipped
// where tshark is not installed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/live/artnet.h"
#include "core/live/e131.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Walks the PATH folders in order and returns the first entry this process may execute; with PATH
// unset it tries /usr/bin and /bin. Empty PATH entries are passed over. An empty result means not
// found, which the test takes as its cue to skip.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// A pcap file of raw IPv4 packets (link type 101), each packet a UDP datagram
// from and to `port` on loopback, one second apart.
void WriteCapture(const fs::path& file, const std::vector<TPacket>& packets, int port = 5568) {
  std::ofstream out(file, std::ios::binary);
  const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  put32(0xa1b2c3d4);
  put16(2);
  put16(4);
  put32(0);
  put32(0);
  put32(65535);
  put32(101);
  std::uint32_t second = 0;
  for (const TPacket& packet : packets) {
    const std::size_t udpSize = 8 + packet.Bytes.size();
    const std::size_t ipSize = 20 + udpSize;
    TBytes ip = {0x45,
                 0,
                 static_cast<std::uint8_t>(ipSize >> 8),
                 static_cast<std::uint8_t>(ipSize),
                 0,
                 0,
                 0,
                 0,
                 64,
                 17,
                 0,
                 0,
                 127,
                 0,
                 0,
                 1,
                 127,
                 0,
                 0,
                 1,
                 static_cast<std::uint8_t>(port >> 8),
                 static_cast<std::uint8_t>(port),
                 static_cast<std::uint8_t>(port >> 8),
                 static_cast<std::uint8_t>(port),
                 static_cast<std::uint8_t>(udpSize >> 8),
                 static_cast<std::uint8_t>(udpSize),
                 0,
                 0};
    ip.insert(ip.end(), packet.Bytes.begin(), packet.Bytes.end());
    put32(second++);
    put32(0);
    put32(static_cast<std::uint32_t>(ip.size()));
    put32(static_cast<std::uint32_t>(ip.size()));
    out.write(reinterpret_cast<const char*>(ip.data()), static_cast<std::streamsize>(ip.size()));
  }
}

// The DMX values of tshark's acn.dmx.data text: a heading line, then lines of
// "001-016: 00 EE ... | ...", separated by commas.
TBytes DmxValues(const std::string& text) {
  TBytes values;
  std::stringstream lines(text);
  std::string line;
  std::getline(lines, line, ',');  // the heading
  while (std::getline(lines, line, ',')) {
    // Drops the position range before the colon, which would otherwise be parsed as values.
    // "001-016: 00 EE | 1F" yields 0x00, 0xEE, 0x1F.
    std::stringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) {
      if (word != "|") values.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
    }
  }
  return values;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  // getline reports no empty field after a final separator, so it is added here: "a\t" gives "a"
  // and "". An empty line gives no fields at all.
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

// What tshark prints of `capture` with `arguments`, one line a packet.
std::vector<std::string> TsharkLines(const std::string& tshark, const fs::path& capture,
                                     const std::string& arguments) {
  const std::string command =
      "timeout 120 " + tshark + " -r " + capture.string() + " " + arguments + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  std::vector<std::string> lines = Split(output, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(E131Wireshark, TsharkReadsEveryDataAndTerminatedPacketAsSent) {
  const std::string tshark = FindProgram("tshark");
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed (Debian: tshark)";
  const TemporaryFolder folder("speckwork-tshark");
  const fs::path capture = folder.Path() / "e131.pcap";

  const TCid cid = NewCid();
  TE131Encoder encoder(3, "Bench 7", cid);
  TBytes first(3072), second(3072);
  // Both patterns wrap modulo 256 and differ between universes, so swapped or shifted data shows:
  // in the first frame, universe 0 starts with 0 and the next with 510 * 7 mod 256 = 242.
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<std::uint8_t>(i * 7);
    second[i] = static_cast<std::uint8_t>(255 - i * 3);
  }
  std::vector<TPacket> packets = encoder.Encode(first);
  for (TPacket& packet : encoder.Encode(second)) packets.push_back(std::move(packet));
  for (TPacket& packet : encoder.Terminate()) packets.push_back(std::move(packet));
  // 3072 values at 510 a universe fill six and leave 12 for the seventh; five rounds of seven
  // packets make 35.
  ASSERT_EQ(packets.size(), 35u);  // 7 universes: two frames, three terminating rounds
  WriteCapture(capture, packets);

  // The order of the -e options fixes the indices f[0] to f[8] below, and the dmx options set the
  // layout DmxValues parses. The timeout keeps a hung tshark from blocking the test.
  const std::string command =
      "timeout 120 " + tshark + " -r " + capture.string() +
      " --enable-heuristic acn -o acn.dmx_enable:TRUE -o acn.dmx_display_zeros:TRUE"
      " -o acn.dmx_display_leading_zeros:TRUE -o 'acn.dmx_display_line_format:16 per line'"
      " -T fields -E separator=/t -e acn.protocol_id -e acn.cid -e acn.dmx.source_name"
      " -e acn.dmx.priority -e acn.dmx.seq_number -e acn.dmx.option_s -e acn.dmx.universe"
      " -e acn.dmx.count -e acn.dmx.data 2>/dev/null";
  std::string output;
  // If the pipe can't be opened, output stays empty and the line count check below fails.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }

  const std::vector<std::string> lines = Split(output, '\n');
  // At least, not exactly: the output's final newline makes Split add an empty last line.
  ASSERT_GE(lines.size(), packets.size()) << output;
  for (std::size_t n = 0; n < packets.size(); ++n) {
    const std::vector<std::string> f = Split(lines[n], '\t');
    ASSERT_EQ(f.size(), 9u) << n << ": " << lines[n];
    // Packets come in rounds of seven, one per universe in ascending order. For n = 13 that is
    // index 6, so universe 9 with 12 values and sequence number 1.
    const std::size_t universe = n % 7;
    const std::size_t count = universe < 6 ? 510 : 12;
    // The two data frames take packets 0 to 13.
    const bool terminated = n >= 14;
    const TBytes& frame = n < 7 ? first : second;  // the terminated ones carry the last
    EXPECT_EQ(f[0], "4") << n;                     // root vector: E1.31 data
    EXPECT_EQ(f[1], CidText(cid)) << n;
    EXPECT_EQ(f[2], "Bench 7") << n;
    EXPECT_EQ(f[3], "100") << n;
    EXPECT_EQ(f[4], std::to_string(n / 7)) << n;  // sequence, per universe
    EXPECT_EQ(f[5], terminated ? "1" : "0") << n;
    EXPECT_EQ(f[6], std::to_string(3 + universe)) << n;
    EXPECT_EQ(f[7], std::to_string(count + 1)) << n;  // start code and the values
    // The slice for the last universe runs from 3060 to 3072, exactly the frame's end.
    EXPECT_EQ(DmxValues(f[8]),
              TBytes(frame.begin() + 510 * universe, frame.begin() + 510 * universe + count))
        << n;
  }
}

}  // namespace

namespace {

// With synchronization the data packets read as before but for the
// synchronization address, which Wireshark 4.0 reads from the same two bytes
// under the name of the field they were before E1.31-2016 (acn.dmx.reserved).
// The synchronization packet (root vector 8) is no packet its ACN dissector
// reads, so the test sees that tshark takes it for what it is not: no data
// packet, nor one of any universe.
TEST(E131Wireshark, SynchronizedDataPacketsNameTheirAddressWhereTsharkReadsIt) {
  const std::string tshark = FindProgram("tshark");
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed (Debian: tshark)";
  const TemporaryFolder folder("speckwork-tshark");
  const fs::path capture = folder.Path() / "e131-sync.pcap";
  TE131Encoder encoder(3, "Bench 7", NewCid(), 3);
  TBytes frame(3072);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 5);
  std::vector<TPacket> packets = encoder.Encode(frame);
  for (TPacket& packet : encoder.Encode(frame)) packets.push_back(std::move(packet));
  ASSERT_EQ(packets.size(), 16u);
  WriteCapture(capture, packets);
  const std::vector<std::string> lines = TsharkLines(
      tshark, capture,
      "--enable-heuristic acn -o acn.dmx_enable:TRUE -T fields -E separator=/t"
      " -e acn.protocol_id -e acn.dmx.reserved -e acn.dmx.seq_number -e acn.dmx.universe"
      " -e acn.dmx.count");
  ASSERT_EQ(lines.size(), packets.size());
  for (std::size_t n = 0; n < packets.size(); ++n) {
    const std::vector<std::string> f = Split(lines[n], '\t');
    ASSERT_EQ(f.size(), 5u) << n << ": " << lines[n];
    if (n % 8 == 7) {
      EXPECT_EQ(f, (std::vector<std::string>{"", "", "", "", ""})) << n;
      continue;
    }
    EXPECT_EQ(f[0], "4") << n;
    EXPECT_EQ(f[1], "3") << n;  // the synchronization address
    EXPECT_EQ(f[2], std::to_string(n / 8)) << n;
    EXPECT_EQ(f[3], std::to_string(3 + n % 8)) << n;
    EXPECT_EQ(f[4], std::to_string((n % 8 < 6 ? 510 : 12) + 1)) << n;
  }
}

// Art-Net's dissector reads ArtDmx and ArtSync alike: the OpCode, the protocol
// version, and for ArtDmx the sequence, port address and length.
TEST(ArtNetWireshark, TsharkReadsEachArtDmxAndTheArtSyncAfterThem) {
  const std::string tshark = FindProgram("tshark");
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed (Debian: tshark)";
  const TemporaryFolder folder("speckwork-tshark");
  const fs::path capture = folder.Path() / "artnet-sync.pcap";
  TArtNetEncoder encoder(0x12, true);
  const std::vector<TPacket> packets = encoder.Encode(TBytes(3072, 7));
  ASSERT_EQ(packets.size(), 8u);
  WriteCapture(capture, packets, 6454);
  const std::vector<std::string> lines =
      TsharkLines(tshark, capture,
                  "-T fields -E separator=/t -e artnet.header.id -e artnet.header.opcode"
                  " -e artnet.header.protver -e artnet.output.sequence -e artnet.output.universe"
                  " -e artnet.output.length");
  ASSERT_EQ(lines.size(), packets.size());
  for (std::size_t n = 0; n < packets.size(); ++n) {
    const std::vector<std::string> f = Split(lines[n], '\t');
    ASSERT_EQ(f.size(), 6u) << n << ": " << lines[n];
    EXPECT_EQ(f[0], "Art-Net") << n;
    EXPECT_EQ(f[2], "14") << n;
    if (n == 7) {
      EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.end()),
                (std::vector<std::string>{"0x5200", "14", "", "", ""}));
    } else {
      EXPECT_EQ(f[1], "0x5000") << n;
      EXPECT_EQ(f[3], "1") << n;
      EXPECT_EQ(f[4], std::to_string(0x12 + n)) << n;
      EXPECT_EQ(f[5], n < 6 ? "510" : "12") << n;
    }
  }
}

}  // namespace
