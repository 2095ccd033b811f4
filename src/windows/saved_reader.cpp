/*
 * Turns the text of the saved window file into a Saved value by recursive descent: the document
 * holds a version and a list of window records, each with text fields and optional bounds. The
 * methods share one cursor, so each must leave it just past what it read. Every struct may be
 * written as an object with named fields or as an array with its fields in order. The first error
 * is passed straight up, so no half-filled result gets out. Only shape and number range are
 * checked here; which version, labels and spaces are acceptable is decided by the caller.
 */
#include "src/windows/saved_reader.h"

#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "src/windows/json_cursor.h"

namespace brovanite {
namespace {

using platform::Result;
using platform::Status;

// The shapes of the file; every JSON token goes through the cursor.
class Reader {
 public:
  explicit Reader(std::string_view text) : c_(text) {}

  Result<Saved> read_document() {
    auto saved = read_saved_value();
    if (!saved) return saved;
    c_.skip_ws();
    // The cursor stops right after the value, so without this test a complete document followed by
    // stray text would be accepted.
    if (!c_.at_end()) return c_.error("trailing characters");
    return saved;
  }

 private:
  JsonCursor c_;

  Result<std::uint32_t> read_version() {
    c_.skip_ws();
    char c = c_.peek();
    // Testing the first character separates a value of another type, such as "1" in quotes, from a
    // malformed number, which read_number reports itself.
    if (c != '-' && !JsonCursor::is_digit(c)) return c_.error("invalid type: expected u32");
    auto num = c_.read_number();
    if (!num) return std::unexpected(num.error());
    // The written form decides, not the value: 1.0, 1e0 and -0 are all refused.
    if (num->negative || num->has_frac || num->has_exp) return c_.error("invalid type: expected u32");
    std::uint64_t v = 0;
    for (char d : num->int_part) {
      v = v * 10 + static_cast<std::uint64_t>(d - '0');
      // Tested after each digit, so v is at most 4294967295 before the next step and the 64-bit
      // product cannot overflow however long the number is. 4294967296 is refused at its last
      // digit.
      if (v > 0xFFFFFFFFull) return c_.error("invalid value: expected u32");
    }
    return static_cast<std::uint32_t>(v);
  }

  Result<double> read_double() {
    c_.skip_ws();
    char c = c_.peek();
    if (c != '-' && !JsonCursor::is_digit(c)) return c_.error("invalid type: expected f64");
    auto num = c_.read_number();
    if (!num) return std::unexpected(num.error());
    double value = 0;
    auto res = std::from_chars(num->text.data(), num->text.data() + num->text.size(), value);
    // from_chars reports too large and too small with the same code and leaves value unchanged, so
    // the decimal place of the first nonzero digit has to tell them apart.
    if (res.ec == std::errc::result_out_of_range) {
      // Out of range either way: a magnitude below the smallest double reads as a zero of the
      // number's sign, one above the largest is refused (it has no finite value).
      long long magnitude = 0;
      if (num->int_part != "0") {
        // The grammar allows no leading zeros, so the length gives the place of the first digit:
        // 12e400 gives 2 - 1 + 400 = 401 and is refused.
        magnitude = static_cast<long long>(num->int_part.size()) - 1 + num->exp;
      } else {
        auto first = num->frac_part.find_first_not_of('0');
        // No nonzero digit anywhere, or no fraction at all, means zero whatever the exponent says.
        if (first == std::string_view::npos) return num->negative ? -0.0 : 0.0;
        // For 0.001e-400 two zeros come first, so this gives -3 - 400 = -403 and the number reads
        // as zero.
        magnitude = -static_cast<long long>(first + 1) + num->exp;
      }
      // The sign is enough, because a number that does not fit a double lies hundreds of decimal
      // places away from 1.
      if (magnitude >= 0) return c_.error("number out of range");
      return num->negative ? -0.0 : 0.0;
    }
    if (res.ec != std::errc() || res.ptr != num->text.data() + num->text.size()) {
      return c_.error("invalid number");
    }
    return value;
  }

  Result<Bounds> read_bounds() {
    c_.skip_ws();
    Bounds b;
    if (c_.peek() == '[') {
      c_.advance();
      if (c_.take(']')) return c_.error("invalid length 0, expected struct Bounds with 4 elements");
      double* fields[] = {&b.x, &b.y, &b.w, &b.h};
      for (int k = 0; k < 4; ++k) {
        // With three elements the missing comma is noticed here at k = 3; a fifth element is
        // caught by the bracket test after the loop.
        if (k > 0 && !c_.take(',')) return c_.error("invalid length, expected struct Bounds with 4 elements");
        auto v = read_double();
        if (!v) return std::unexpected(v.error());
        *fields[k] = *v;
      }
      if (!c_.take(']')) return c_.error("trailing characters, expected struct Bounds with 4 elements");
      return b;
    }
    if (c_.peek() != '{') return c_.error("invalid type, expected struct Bounds");
    // The fields of b start at 0, so only these flags can tell a missing field from one written as
    // 0.
    bool seen[4] = {false, false, false, false};
    double* fields[] = {&b.x, &b.y, &b.w, &b.h};
    // One index k serves kNames, fields and seen, so all three must keep the same order.
    static constexpr std::string_view kNames[] = {"x", "y", "w", "h"};
    auto st = c_.read_object_members([&](std::string_view key) -> Status {
      for (int k = 0; k < 4; ++k) {
        if (key != kNames[k]) continue;
        if (seen[k]) return c_.error("duplicate field in struct Bounds");
        seen[k] = true;
        auto v = read_double();
        if (!v) return std::unexpected(v.error());
        *fields[k] = *v;
        return {};
      }
      // An unknown key is ignored, but its value must still be consumed: read_object_members
      // expects a comma or the closing brace next.
      return c_.skip_value();
    });
    if (!st) return std::unexpected(st.error());
    for (bool s : seen) {
      if (!s) return c_.error("missing field in struct Bounds");
    }
    return b;
  }

  // "bounds": null is an absent value; anything else must be a Bounds.
  Result<std::optional<Bounds>> read_optional_bounds() {
    c_.skip_ws();
    // No other JSON value starts with n, so one character is enough to choose; a misspelt null
    // fails in read_literal.
    if (c_.peek() == 'n') {
      if (auto lit = c_.read_literal("null"); !lit) return std::unexpected(lit.error());
      return std::optional<Bounds>();
    }
    auto b = read_bounds();
    if (!b) return std::unexpected(b.error());
    return std::optional<Bounds>(*b);
  }

  Result<std::string> read_text_field() {
    c_.skip_ws();
    if (c_.peek() != '"') return c_.error("invalid type: expected a string");
    // No flag is passed, so half a surrogate pair in a label, space or name is an error and fails
    // the whole document.
    return c_.read_string();
  }

  Result<Win> read_win() {
    c_.skip_ws();
    Win win;
    if (c_.peek() == '[') {
      c_.advance();
      if (c_.take(']')) return c_.error("invalid length 0, expected struct Win with 4 elements");
      auto label = read_text_field();
      if (!label) return std::unexpected(label.error());
      win.label = std::move(*label);
      if (!c_.take(',')) return c_.error("invalid length 1, expected struct Win with 4 elements");
      auto space = read_text_field();
      if (!space) return std::unexpected(space.error());
      win.space = std::move(*space);
      // In the array form name and bounds may be left off the end, so ["w2","abc"] is a full
      // record, but bounds cannot be given without a name before it.
      if (c_.take(']')) return win;
      if (!c_.take(',')) return c_.error("expected ',' or ']'");
      auto name = read_text_field();
      if (!name) return std::unexpected(name.error());
      win.name = std::move(*name);
      if (c_.take(']')) return win;
      if (!c_.take(',')) return c_.error("expected ',' or ']'");
      auto bounds = read_optional_bounds();
      if (!bounds) return std::unexpected(bounds.error());
      win.bounds = *bounds;
      if (c_.take(']')) return win;
      return c_.error("trailing characters, expected struct Win with 4 elements");
    }
    if (c_.peek() != '{') return c_.error("invalid type, expected struct Win");
    bool seen_label = false, seen_space = false, seen_name = false, seen_bounds = false;
    auto st = c_.read_object_members([&](std::string_view key) -> Status {
      auto text_field = [&](bool& seen, std::string& into) -> Status {
        // A repeated key is an error; the later value does not replace the earlier one.
        if (seen) return c_.error("duplicate field in struct Win");
        seen = true;
        auto text = read_text_field();
        if (!text) return std::unexpected(text.error());
        into = std::move(*text);
        return {};
      };
      if (key == "label") return text_field(seen_label, win.label);
      if (key == "space") return text_field(seen_space, win.space);
      if (key == "name") return text_field(seen_name, win.name);
      if (key == "bounds") {
        if (seen_bounds) return c_.error("duplicate field `bounds` in struct Win");
        seen_bounds = true;
        auto bounds = read_optional_bounds();
        if (!bounds) return std::unexpected(bounds.error());
        win.bounds = *bounds;
        return {};
      }
      return c_.skip_value();
    });
    if (!st) return std::unexpected(st.error());
    // Only label and space are required. A missing name stays empty and missing bounds stay unset,
    // as in the short array form.
    if (!seen_label) return c_.error("missing field `label` in struct Win");
    if (!seen_space) return c_.error("missing field `space` in struct Win");
    return win;
  }

  Result<std::vector<Win>> read_wins() {
    c_.skip_ws();
    if (c_.peek() != '[') return c_.error("invalid type: expected a sequence of struct Win");
    c_.advance();
    std::vector<Win> wins;
    // An empty list is valid and gives no records.
    if (c_.take(']')) return wins;
    while (true) {
      auto win = read_win();
      if (!win) return std::unexpected(win.error());
      wins.push_back(std::move(*win));
      // After a comma read_win must find another record, so a trailing comma is refused.
      if (c_.take(',')) continue;
      if (c_.take(']')) return wins;
      return c_.error("expected ',' or ']'");
    }
  }

  Result<Saved> read_saved_value() {
    c_.skip_ws();
    Saved saved;
    if (c_.peek() == '[') {
      c_.advance();
      if (c_.take(']')) return c_.error("invalid length 0, expected struct Saved with 2 elements");
      auto v = read_version();
      if (!v) return std::unexpected(v.error());
      saved.v = *v;
      if (!c_.take(',')) return c_.error("invalid length 1, expected struct Saved with 2 elements");
      auto wins = read_wins();
      if (!wins) return std::unexpected(wins.error());
      saved.windows = std::move(*wins);
      // Unlike a window record, this array has no optional tail: it holds exactly the version and
      // then the list.
      if (!c_.take(']')) return c_.error("trailing characters, expected struct Saved with 2 elements");
      return saved;
    }
    if (c_.peek() != '{') {
      return c_.error(c_.at_end() ? "end of text, expected struct Saved"
                                  : "invalid type, expected struct Saved");
    }
    bool seen_v = false, seen_windows = false;
    auto st = c_.read_object_members([&](std::string_view key) -> Status {
      if (key == "v") {
        if (seen_v) return c_.error("duplicate field `v` in struct Saved");
        seen_v = true;
        auto v = read_version();
        if (!v) return std::unexpected(v.error());
        saved.v = *v;
        return {};
      }
      // Keys may come in any order, so the list is read in full even when "v" comes later; a bad
      // record fails the read whatever the version is.
      if (key == "windows") {
        if (seen_windows) return c_.error("duplicate field `windows` in struct Saved");
        seen_windows = true;
        auto wins = read_wins();
        if (!wins) return std::unexpected(wins.error());
        saved.windows = std::move(*wins);
        return {};
      }
      return c_.skip_value();
    });
    if (!st) return std::unexpected(st.error());
    // An empty object passes read_object_members without one call to the handler, so required keys
    // can only be checked here.
    if (!seen_v) return c_.error("missing field `v` in struct Saved");
    if (!seen_windows) return c_.error("missing field `windows` in struct Saved");
    return saved;
  }
};

}  // namespace

// The Reader lives for this call only, and the records own their strings, so the result does not
// depend on text afterwards.
platform::Result<Saved> read_saved(std::string_view text) { return Reader(text).read_document(); }

}  // namespace brovanite
