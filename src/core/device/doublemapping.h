// Frames placed twice: a controller with a 2D set-up (WLED's panels or LED map)
// places every LED itself, so frames sent to it in any order but plain rows have
// every dot moved a second time. What decides whether a send to a target is
// worth asking its host about.
#pragma once

#include <string_view>

#include "core/device/http.h"
#include "core/live/livesettings.h"
#include "core/wiring/wiring.h"

// Whether `wiring` sends the display's places in plain rows: each row left to
// right from the top-left, one after the other, LED n at place n (a turn or a
// mirror moves the pattern, not the LEDs; a larger display with the pattern at
// an offset is still plain rows).
bool IsPlainRows(const TWiring& wiring);

// Whether `host` names many receivers rather than one: a multicast address
// (IPv4 224.0.0.0/4, IPv6 ff00::/8), the limited broadcast 255.255.255.255, or
// the broadcast address of one of this machine's networks. A name is one host.
bool IsGroupAddress(std::string_view host);

// Whether frames sent with `settings` go over a protocol a controller that
// places its LEDs itself takes (E1.31, Art-Net, DDP) to one host, whose HTTP
// interface may then be asked: not a serial device, not E1.31 multicast, not a
// group address.
bool GoesToOneMappingHost(const TLiveSettings& settings);

// The bounds of the question a send asks on its own (without being told to):
// short, since most hosts it reaches have no HTTP interface at all.
THttpLimits QuickQuestionLimits();
