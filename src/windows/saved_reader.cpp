#include "src/windows/saved_reader.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

namespace brovanite {
namespace {

using platform::fail;
using platform::Result;
using platform::Status;

// A JSON number as written: its sign, digits and parts, already checked against the grammar.
struct NumberToken {
  std::string_view text;
  bool negative = false;
  std::string_view int_part;
  std::string_view frac_part;  // empty when there is no fraction
  bool has_frac = false;
  bool has_exp = false;
  long long exp = 0;  // saturated far beyond any double's range
};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Result<Saved> read_document() {
    auto saved = read_saved_value();
    if (!saved) return saved;
    skip_ws();
    if (i_ != s_.size()) return error("trailing characters");
    return saved;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  std::unexpected<platform::Error> error(std::string_view what) const {
    return fail(std::string(what) + " at byte " + std::to_string(i_));
  }

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }

  void skip_ws() {
    while (!at_end()) {
      char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++i_;
    }
  }

  // Skips white space and takes `c` when it comes next.
  bool take(char c) {
    skip_ws();
    if (peek() != c) return false;
    ++i_;
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::optional<unsigned> read_hex4() {
    if (s_.size() - i_ < 4) return std::nullopt;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      int h = hex_value(s_[i_ + static_cast<std::size_t>(k)]);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    return v;
  }

  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Reads a string literal starting at its opening quote. Escapes are resolved; a \u escape that
  // names half of a surrogate pair cannot become text, so it sets `*lone_surrogate` (or, when that
  // is null, is an error). Raw control characters are errors, as the grammar says.
  Result<std::string> read_string(bool* lone_surrogate = nullptr) {
    skip_ws();
    if (peek() != '"') return error("expected a string");
    ++i_;
    std::string out;
    while (true) {
      if (at_end()) return error("end of text inside a string");
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c < 0x20) return error("control character inside a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++i_;
        continue;
      }
      ++i_;
      if (at_end()) return error("end of text inside an escape");
      char e = s_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto cp = read_hex4();
          if (!cp) return error("invalid \\u escape");
          if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
            if (!lone_surrogate) return error("lone trailing surrogate in a \\u escape");
            *lone_surrogate = true;
            break;
          }
          if (*cp >= 0xD800 && *cp <= 0xDBFF) {
            std::size_t save = i_;
            std::optional<unsigned> low;
            if (s_.substr(i_, 2) == "\\u") {
              i_ += 2;
              low = read_hex4();
              if (!low) return error("invalid \\u escape");
            }
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
              if (!lone_surrogate) return error("lone leading surrogate in a \\u escape");
              *lone_surrogate = true;
              i_ = save;  // the following escape, if any, is read on its own
              break;
            }
            append_utf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
            break;
          }
          append_utf8(out, *cp);
          break;
        }
        default:
          return error("invalid escape");
      }
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks a number against the JSON grammar and splits it into its parts.
  Result<NumberToken> read_number() {
    skip_ws();
    NumberToken t;
    std::size_t start = i_;
    if (peek() == '-') {
      t.negative = true;
      ++i_;
    }
    std::size_t int_start = i_;
    if (peek() == '0') {
      ++i_;
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++i_;
    } else {
      return error("invalid number");
    }
    t.int_part = s_.substr(int_start, i_ - int_start);
    if (peek() == '.') {
      ++i_;
      std::size_t frac_start = i_;
      if (!is_digit(peek())) return error("invalid number");
      while (is_digit(peek())) ++i_;
      t.has_frac = true;
      t.frac_part = s_.substr(frac_start, i_ - frac_start);
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      bool exp_negative = false;
      if (peek() == '+' || peek() == '-') {
        exp_negative = peek() == '-';
        ++i_;
      }
      if (!is_digit(peek())) return error("invalid number");
      long long e = 0;
      while (is_digit(peek())) {
        if (e < 1'000'000'000) e = e * 10 + (s_[i_] - '0');
        ++i_;
      }
      t.has_exp = true;
      t.exp = exp_negative ? -e : e;
    }
    t.text = s_.substr(start, i_ - start);
    return t;
  }

  Result<void> read_literal(std::string_view word) {
    skip_ws();
    if (s_.substr(i_, word.size()) != word) return error("invalid literal");
    i_ += word.size();
    return {};
  }

  // Skips one value of any kind and any depth, checking its grammar. Iterative, so that deep
  // nesting costs memory in proportion to the input and never the call stack.
  Status skip_value() {
    std::string open;  // the brackets entered and not yet closed
    while (true) {
      skip_ws();
      char c = peek();
      if (c == '{') {
        ++i_;
        if (!take('}')) {
          open.push_back('{');
          bool ignored = false;
          if (auto key = read_string(&ignored); !key) return std::unexpected(key.error());
          if (!take(':')) return error("expected ':'");
          continue;
        }
      } else if (c == '[') {
        ++i_;
        if (!take(']')) {
          open.push_back('[');
          continue;
        }
      } else if (c == '"') {
        bool ignored = false;
        if (auto str = read_string(&ignored); !str) return std::unexpected(str.error());
      } else if (c == '-' || is_digit(c)) {
        if (auto num = read_number(); !num) return std::unexpected(num.error());
      } else if (c == 't') {
        if (auto lit = read_literal("true"); !lit) return lit;
      } else if (c == 'f') {
        if (auto lit = read_literal("false"); !lit) return lit;
      } else if (c == 'n') {
        if (auto lit = read_literal("null"); !lit) return lit;
      } else {
        return error(at_end() ? "end of text where a value was expected" : "expected a value");
      }
      // A value is complete: close every container that ends here, or go on to the next member.
      while (true) {
        if (open.empty()) return {};
        if (take(',')) {
          if (open.back() == '{') {
            bool ignored = false;
            if (auto key = read_string(&ignored); !key) return std::unexpected(key.error());
            if (!take(':')) return error("expected ':'");
          }
          break;
        }
        char close = open.back() == '{' ? '}' : ']';
        if (!take(close)) return error("expected ',' or a closing bracket");
        open.pop_back();
      }
    }
  }

  // An object's members: calls `on_key(key, matchable)` with the reader at the member's value.
  template <class OnKey>
  Status read_object_members(OnKey on_key) {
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

  Result<std::uint32_t> read_version() {
    skip_ws();
    char c = peek();
    if (c != '-' && !is_digit(c)) return error("invalid type: expected u32");
    auto num = read_number();
    if (!num) return std::unexpected(num.error());
    if (num->negative || num->has_frac || num->has_exp) return error("invalid type: expected u32");
    std::uint64_t v = 0;
    for (char d : num->int_part) {
      v = v * 10 + static_cast<std::uint64_t>(d - '0');
      if (v > 0xFFFFFFFFull) return error("invalid value: expected u32");
    }
    return static_cast<std::uint32_t>(v);
  }

  Result<double> read_double() {
    skip_ws();
    char c = peek();
    if (c != '-' && !is_digit(c)) return error("invalid type: expected f64");
    auto num = read_number();
    if (!num) return std::unexpected(num.error());
    double value = 0;
    auto res = std::from_chars(num->text.data(), num->text.data() + num->text.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
      // Out of range either way: a magnitude below the smallest double reads as a zero of the
      // number's sign, one above the largest is refused (it has no finite value).
      long long magnitude = 0;
      if (num->int_part != "0") {
        magnitude = static_cast<long long>(num->int_part.size()) - 1 + num->exp;
      } else {
        auto first = num->frac_part.find_first_not_of('0');
        if (first == std::string_view::npos) return num->negative ? -0.0 : 0.0;
        magnitude = -static_cast<long long>(first + 1) + num->exp;
      }
      if (magnitude >= 0) return error("number out of range");
      return num->negative ? -0.0 : 0.0;
    }
    if (res.ec != std::errc() || res.ptr != num->text.data() + num->text.size()) {
      return error("invalid number");
    }
    return value;
  }

  Result<Bounds> read_bounds() {
    skip_ws();
    Bounds b;
    if (peek() == '[') {
      ++i_;
      if (take(']')) return error("invalid length 0, expected struct Bounds with 4 elements");
      double* fields[] = {&b.x, &b.y, &b.w, &b.h};
      for (int k = 0; k < 4; ++k) {
        if (k > 0 && !take(',')) return error("invalid length, expected struct Bounds with 4 elements");
        auto v = read_double();
        if (!v) return std::unexpected(v.error());
        *fields[k] = *v;
      }
      if (!take(']')) return error("trailing characters, expected struct Bounds with 4 elements");
      return b;
    }
    if (peek() != '{') return error("invalid type, expected struct Bounds");
    bool seen[4] = {false, false, false, false};
    double* fields[] = {&b.x, &b.y, &b.w, &b.h};
    static constexpr std::string_view kNames[] = {"x", "y", "w", "h"};
    auto st = read_object_members([&](std::string_view key) -> Status {
      for (int k = 0; k < 4; ++k) {
        if (key != kNames[k]) continue;
        if (seen[k]) return error("duplicate field in struct Bounds");
        seen[k] = true;
        auto v = read_double();
        if (!v) return std::unexpected(v.error());
        *fields[k] = *v;
        return {};
      }
      return skip_value();
    });
    if (!st) return std::unexpected(st.error());
    for (bool s : seen) {
      if (!s) return error("missing field in struct Bounds");
    }
    return b;
  }

  // "bounds": null is an absent value; anything else must be a Bounds.
  Result<std::optional<Bounds>> read_optional_bounds() {
    skip_ws();
    if (peek() == 'n') {
      if (auto lit = read_literal("null"); !lit) return std::unexpected(lit.error());
      return std::optional<Bounds>();
    }
    auto b = read_bounds();
    if (!b) return std::unexpected(b.error());
    return std::optional<Bounds>(*b);
  }

  Result<std::string> read_text_field() {
    skip_ws();
    if (peek() != '"') return error("invalid type: expected a string");
    return read_string();
  }

  Result<Win> read_win() {
    skip_ws();
    Win win;
    if (peek() == '[') {
      ++i_;
      if (take(']')) return error("invalid length 0, expected struct Win with 4 elements");
      auto label = read_text_field();
      if (!label) return std::unexpected(label.error());
      win.label = std::move(*label);
      if (!take(',')) return error("invalid length 1, expected struct Win with 4 elements");
      auto space = read_text_field();
      if (!space) return std::unexpected(space.error());
      win.space = std::move(*space);
      if (take(']')) return win;
      if (!take(',')) return error("expected ',' or ']'");
      auto name = read_text_field();
      if (!name) return std::unexpected(name.error());
      win.name = std::move(*name);
      if (take(']')) return win;
      if (!take(',')) return error("expected ',' or ']'");
      auto bounds = read_optional_bounds();
      if (!bounds) return std::unexpected(bounds.error());
      win.bounds = *bounds;
      if (take(']')) return win;
      return error("trailing characters, expected struct Win with 4 elements");
    }
    if (peek() != '{') return error("invalid type, expected struct Win");
    bool seen_label = false, seen_space = false, seen_name = false, seen_bounds = false;
    auto st = read_object_members([&](std::string_view key) -> Status {
      auto text_field = [&](bool& seen, std::string& into) -> Status {
        if (seen) return error("duplicate field in struct Win");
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
        if (seen_bounds) return error("duplicate field `bounds` in struct Win");
        seen_bounds = true;
        auto bounds = read_optional_bounds();
        if (!bounds) return std::unexpected(bounds.error());
        win.bounds = *bounds;
        return {};
      }
      return skip_value();
    });
    if (!st) return std::unexpected(st.error());
    if (!seen_label) return error("missing field `label` in struct Win");
    if (!seen_space) return error("missing field `space` in struct Win");
    return win;
  }

  Result<std::vector<Win>> read_wins() {
    skip_ws();
    if (peek() != '[') return error("invalid type: expected a sequence of struct Win");
    ++i_;
    std::vector<Win> wins;
    if (take(']')) return wins;
    while (true) {
      auto win = read_win();
      if (!win) return std::unexpected(win.error());
      wins.push_back(std::move(*win));
      if (take(',')) continue;
      if (take(']')) return wins;
      return error("expected ',' or ']'");
    }
  }

  Result<Saved> read_saved_value() {
    skip_ws();
    Saved saved;
    if (peek() == '[') {
      ++i_;
      if (take(']')) return error("invalid length 0, expected struct Saved with 2 elements");
      auto v = read_version();
      if (!v) return std::unexpected(v.error());
      saved.v = *v;
      if (!take(',')) return error("invalid length 1, expected struct Saved with 2 elements");
      auto wins = read_wins();
      if (!wins) return std::unexpected(wins.error());
      saved.windows = std::move(*wins);
      if (!take(']')) return error("trailing characters, expected struct Saved with 2 elements");
      return saved;
    }
    if (peek() != '{') {
      return error(at_end() ? "end of text, expected struct Saved" : "invalid type, expected struct Saved");
    }
    bool seen_v = false, seen_windows = false;
    auto st = read_object_members([&](std::string_view key) -> Status {
      if (key == "v") {
        if (seen_v) return error("duplicate field `v` in struct Saved");
        seen_v = true;
        auto v = read_version();
        if (!v) return std::unexpected(v.error());
        saved.v = *v;
        return {};
      }
      if (key == "windows") {
        if (seen_windows) return error("duplicate field `windows` in struct Saved");
        seen_windows = true;
        auto wins = read_wins();
        if (!wins) return std::unexpected(wins.error());
        saved.windows = std::move(*wins);
        return {};
      }
      return skip_value();
    });
    if (!st) return std::unexpected(st.error());
    if (!seen_v) return error("missing field `v` in struct Saved");
    if (!seen_windows) return error("missing field `windows` in struct Saved");
    return saved;
  }
};

}  // namespace

platform::Result<Saved> read_saved(std::string_view text) { return Reader(text).read_document(); }

}  // namespace brovanite
