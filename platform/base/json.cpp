#include "platform/base/json.h"

#include <cmath>
#include <exception>

#include "platform/base/text.h"

namespace platform {
namespace {

// The nesting is measured on the text before parsing, so that no deep structure is ever built.
// Brackets inside strings do not count; a text that is not JSON fails in the parser anyway.
Status check_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kJsonMaxDepth) return fail("recursion limit exceeded");
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {};
}

// A number too large for a double reads as infinity, which could not be written back as JSON.
bool all_finite(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const Json& item : value) {
        if (!all_finite(item)) return false;
      }
      return true;
    default:
      return true;
  }
}

// nlohmann's texts start with "[json.exception.parse_error.101] "; the rest reads as a sentence.
std::string parse_error_text(const char* what) {
  std::string_view text(what);
  if (text.starts_with("[json.exception.")) {
    const std::size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

}  // namespace

Result<Json> json_parse(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("invalid UTF-8 in JSON text");
  // The parser takes a NUL byte for the end of its input; in JSON text it can only be an error.
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in JSON text");
  // The parser would skip a byte-order mark; JSON text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark before JSON text");
  if (Status depth = check_depth(text); !depth) return std::unexpected(depth.error());
  try {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
    if (!all_finite(value)) return fail("number out of range");
    return value;
  } catch (const Json::exception& e) {
    return fail(parse_error_text(e.what()));
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("JSON text could not be read");
  }
}

std::string json_compact(const Json& value) {
  // Strings that are not valid UTF-8 are written with U+FFFD in place of the bad bytes rather than
  // failing: the writer has no error to report.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_quote(std::string_view text) { return json_compact(Json(std::string(text))); }

std::optional<std::string> json_string_at(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string json_string_or(const Json& value, std::string_view key, std::string_view fallback) {
  std::optional<std::string> found = json_string_at(value, key);
  return found ? std::move(*found) : std::string(fallback);
}

}  // namespace platform
