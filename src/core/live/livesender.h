// Live output as one object: the settings the user chose, the encoder of their
// protocol (which keeps the sequence numbers from frame to frame) and, once
// opened, the transport. The window and speckwork-cli both send through it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/live/ledframe.h"
#include "core/live/livesettings.h"
#include "core/live/lookup.h"
#include "core/live/protocols.h"
#include "core/live/target.h"
#include "core/live/transport.h"

// What to call a packet of `protocol` when it is shown instead of sent, as its
// encoder says: "universe 1", "port address 0", "offset 1440, push", ...
std::string PacketLabel(TLiveProtocol protocol, const TPacket& packet);

// The packets of one frame, in sending order.
class TLiveEncoder {
 public:
  explicit TLiveEncoder(const TLiveSettings& settings);
  std::vector<TPacket> Encode(TChannels channels);
  // The same made into `packets`, reusing the storage of the packets in it.
  void EncodeInto(TChannels channels, std::vector<TPacket>& packets);
  // What ends the stream: E1.31's terminated packets; nothing for the others.
  std::vector<TPacket> Finish();
  // E1.31's universe discovery packets; nothing for the others.
  std::vector<TPacket> Discovery() const;

 private:
  std::unique_ptr<TProtocolEncoder> Encoder;
};

// Opens a transport in place of the target's own: a test's seam.
using TOpenTransport = std::function<TStatus(std::unique_ptr<TTransport>& transport)>;

class TLiveSender {
 public:
  // Every wait of the transport ends at once when `cancelFd` (see live/waits.h)
  // fires; -1 for none. With `open` the packets go to the transports it makes.
  explicit TLiveSender(const TLiveSettings& settings, int cancelFd = -1, TOpenTransport open = {});

  // Opens the transport: looks the host up and connects, or opens the device.
  // The host's addresses are kept for the next Open, which looks the name up
  // again only when they fail (TTargetAddresses).
  TStatus Open();
  bool IsOpen() const { return Transport != nullptr; }
  // Sends the frame of `cells`; `frame`, when given, receives the LED frame sent.
  TStatus Send(const TCellIndices& cells, TLedFrame* frame = nullptr);
  // Sends a frame already made.
  TStatus SendFrame(const TLedFrame& frame);
  // Announces the universes (see TLiveEncoder::Discovery): E1.31 sources do so
  // every 10 s (TRefreshSchedule) while they send. Nothing for the others.
  TStatus Announce();
  // Ends the stream (see TLiveEncoder::Finish) and closes the transport; nothing
  // is sent after it.
  TStatus Close();
  // Lets go of a transport that failed without ending the stream: Open makes a
  // new one, and the frames go on where they were.
  void Drop() { Transport.reset(); }

  const TLiveSettings& Settings() const { return Options; }

 private:
  TLiveSettings Options;
  TLiveEncoder Encoder;
  std::vector<TPacket> Packets;  // the last frame's, whose storage the next one reuses
  std::unique_ptr<TTransport> Transport;
  int CancelFd;
  TOpenTransport OpenInstead;
  TTargetAddresses Addresses;

  // `error` of a send, as it is; one that says the host may have moved (any
  // but a refusal) has the next Open look its name up first.
  TStatus Sent(TStatus error);
};
