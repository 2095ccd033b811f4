// JSON conventions of the shell: value trees over nlohmann::json (object keys kept in ascending
// byte order, so compact text comes out sorted), a strict one-value reader and lenient key reading.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform {

using Json = nlohmann::json;

/// Deepest nesting of arrays and objects the reader accepts.
inline constexpr int kJsonMaxDepth = 128;

/// Reads exactly one JSON value: white space may stand around it, nothing else may follow it,
/// nesting deeper than `kJsonMaxDepth` is an error, and so is text that is not valid UTF-8.
Result<Json> json_parse(std::string_view text);

/// Compact text: no white space, keys in ascending byte order, strings with the standard escapes
/// (\" \\ \b \f \n \r \t, other control characters as \u00XX, everything else as UTF-8),
/// integers in decimal, other numbers in their shortest round-trip form.
std::string json_compact(const Json& value);

/// `text` as a JSON string literal with its enclosing double quotes, escaped as `json_compact` does.
std::string json_quote(std::string_view text);

/// Lenient key reading: the string at `key` of an object, unchanged (also when empty); a missing
/// key, a value of another type, or a `value` that is not an object gives nothing.
std::optional<std::string> json_string_at(const Json& value, std::string_view key);
std::string json_string_or(const Json& value, std::string_view key, std::string_view fallback);

}  // namespace platform
