/*
 * Reads JSON from the device in two passes, a depth scan and then the nlohmann parse, and takes
 * bounded whole numbers out of the result. A parse exception is turned into a Failed result.
 * Lookups go from WholeMember through Member to WholeIn, so a missing key, a non-object and an
 * unfit number all end as nothing.
 */
#include "core/device/jsonread.h"

#include "core/device/devicejson.h"

namespace {

// The deepest nesting of `text`, counted outside strings, stopping once it
// passes `most`: nlohmann's parser is iterative, but a value nested thousands
// deep is no answer of the device's and is refused before it is built.
bool NestingWithin(std::string_view text, int most) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > most) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  // Unbalanced brackets pass here; the parser refuses them afterwards.
  return true;
}

}  // namespace

TResult<nlohmann::json> ParseDeviceJson(std::string_view text, std::string_view what) {
  if (!NestingWithin(text, MaxJsonDepth)) {
    return TError(TErrorKind::Failed, std::string(what) + " is nested more than " +
                                          std::to_string(MaxJsonDepth) + " deep");
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    return TError(TErrorKind::Failed,
                  std::string(what) + " is not JSON (at byte " + std::to_string(error.byte) + ")");
  }
}

std::optional<std::int64_t> WholeIn(const nlohmann::json& value, std::int64_t low,
                                    std::int64_t high) {
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    // A negative `high` must be ruled out before the cast: -1 would become the largest 64-bit
    // value and let every number through.
    if (high < 0 || number > static_cast<std::uint64_t>(high)) return std::nullopt;
    if (static_cast<std::int64_t>(number) < low) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  // A float is refused even when whole: 3.0 gives nothing.
  if (!value.is_number_integer()) return std::nullopt;
  const std::int64_t number = value.get<std::int64_t>();
  if (number < low || number > high) return std::nullopt;
  return number;
}

const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  // The pointer leads into `object` and lasts only while that value lives unchanged.
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> WholeMember(const nlohmann::json& object, std::string_view key,
                                        std::int64_t low, std::int64_t high) {
  const nlohmann::json* value = Member(object, key);
  if (value == nullptr) return std::nullopt;
  return WholeIn(*value, low, high);
}
