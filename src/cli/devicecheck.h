// send's question to the target's host before the first frame: does the device
// there place its LEDs itself (a 2D set-up)? Then frames in any order but plain
// rows would have every dot moved twice, and are refused.
#pragma once

#include <atomic>
#include <string>

#include "cli/options.h"
#include "core/live/livesettings.h"
#include "core/result.h"

enum class TDeviceCheck {
  Skip,   // nothing asked: plain rows, a target no such device is reached by,
          // --dry-run, or --no-check-device
  Quick,  // asked on its own within a short bound: a host that does not answer
          // (or answers as no such device) is taken as none, and the send goes on
  Strict  // --check-device: a host that does not answer is refused too
};

// The options that name send's device check.
inline constexpr TOptionSpec DeviceCheckOptions[] = {{"--check-device"}, {"--no-check-device"}};

// The check a send with `arguments` and `settings` makes; InvalidArgument with
// the usage error's message when --check-device cannot be made (a serial or
// many-receiver target, --dry-run) or both options are given.
TResult<TDeviceCheck> DeviceCheckOf(const TArguments& arguments, const TLiveSettings& settings);

// Asks the target's host once, as `check` says: the refusal (its reason), or
// nothing when the send goes on. A quick question that timed out says so on
// standard error, after `where`. Setting `cancel` ends the question within
// about a second.
TStatus CheckDevice(TDeviceCheck check, const TLiveSettings& settings, const std::string& where,
                    const std::atomic<bool>* cancel);
