// A cursor over JSON text (RFC 8259) for small hand-written readers that must accept and refuse
// exactly what their own rules say: white space, single tokens, string literals with their
// escapes resolved, numbers checked against the grammar, and values of any kind skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace brovanite {

/// A JSON number as written, already checked against the grammar, split into its parts.
struct JsonNumber {
  std::string_view text;
  bool negative = false;
  std::string_view int_part;
  std::string_view frac_part;  // empty when there is no fraction
  bool has_frac = false;
  bool has_exp = false;
  long long exp = 0;  // saturated far beyond any double's range
};

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : s_(text) {}

  /// An error naming `what` and the byte where the cursor stands.
  std::unexpected<platform::Error> error(std::string_view what) const;

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  void advance() { ++i_; }
  /// Skips space, tab, line feed and carriage return.
  void skip_ws();
  /// Skips white space and takes `c` when it comes next.
  bool take(char c);
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  /// A string literal (after white space), escapes resolved. Half a surrogate pair in a \u escape
  /// cannot become text: it sets `*lone_surrogate`, or is an error when that is null. Raw control
  /// characters are errors.
  platform::Result<std::string> read_string(bool* lone_surrogate = nullptr);
  /// A number (after white space), checked against the grammar.
  platform::Result<JsonNumber> read_number();
  /// The literal `word` ("true", "false", "null") after white space.
  platform::Status read_literal(std::string_view word);
  /// Skips one value of any kind and any depth, checking its grammar. Iterative: deep nesting costs
  /// memory in proportion to the input, never the call stack.
  platform::Status skip_value();

  /// The members of the object whose "{" is next: calls `on_key(key)` for each with the cursor at
  /// the member's value; `on_key` reads or skips that value.
  template <class OnKey>
  platform::Status read_object_members(OnKey on_key) {
    skip_ws();
    ++i_;  // the opening brace
    if (take('}')) return {};
    while (true) {
      bool lone = false;
      auto key = read_string(&lone);
      if (!key) return std::unexpected(key.error());
      if (!take(':')) return error("expected ':'");
      // A key holding half a surrogate pair can never equal a known key.
      if (auto st = on_key(lone ? std::string_view("\0", 1) : std::string_view(*key)); !st) return st;
      if (take(',')) continue;
      if (take('}')) return {};
      return error("expected ',' or '}'");
    }
  }

 private:
  std::optional<unsigned> read_hex4();

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace brovanite
