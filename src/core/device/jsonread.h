// Reading a JSON text from the device with nlohmann-json, for this folder only:
// nesting is bounded before the text is parsed, and numbers are taken only as
// whole numbers in a range.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

// The JSON value in `text`, or Failed naming `what` and where the text broke.
TResult<nlohmann::json> ParseDeviceJson(std::string_view text, std::string_view what);

// `value` as a whole number from `low` to `high`, or nothing.
std::optional<std::int64_t> WholeIn(const nlohmann::json& value, std::int64_t low,
                                    std::int64_t high);

// The member `key` of `object` as a whole number from `low` to `high`, or
// nothing when there is none or it is no such number.
std::optional<std::int64_t> WholeMember(const nlohmann::json& object, std::string_view key,
                                        std::int64_t low, std::int64_t high);

// The member `key` of an object, or nullptr.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key);
