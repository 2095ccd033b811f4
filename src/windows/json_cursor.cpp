/*
 * Walks JSON text with one index, i_, over a borrowed view: each read starts where the last one
 * stopped. The token readers skip leading white space, check the grammar and leave the cursor just
 * past the token; skip_value is built on them. Number parts are views into the text, so the text
 * must outlive them, while strings are decoded into new storage. A failure comes back as an error
 * value with the byte position, and the cursor is not put back, so a caller has to give up after
 * one.
 */
#include "src/windows/json_cursor.h"

#include "platform/base/text.h"

namespace brovanite {

using platform::append_utf8;
using platform::fail;
using platform::Result;
using platform::Status;

std::unexpected<platform::Error> JsonCursor::error(std::string_view what) const {
  return fail(std::string(what) + " at byte " + std::to_string(i_));
}

void JsonCursor::skip_ws() {
  while (!at_end()) {
    char c = s_[i_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++i_;
  }
}

bool JsonCursor::take(char c) {
  skip_ws();
  // peek() gives '\0' at the end of the text, so a bracket or comma simply fails to match there.
  // White space stays skipped even when the answer is false.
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

std::optional<unsigned> JsonCursor::read_hex4() {
  // Callers get here only after consuming characters that were present, so i_ is at most the size
  // and the subtraction cannot wrap. On failure i_ has not moved.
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

Result<std::string> JsonCursor::read_string(bool* lone_surrogate) {
  skip_ws();
  if (peek() != '"') return error("expected a string");
  ++i_;
  std::string out;
  while (true) {
    if (at_end()) return error("end of text inside a string");
    // Unsigned, because a byte of 0x80 or more could be negative as a plain char and would then
    // fail the control character test below. Such bytes are copied as they are.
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
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        auto cp = read_hex4();
        if (!cp) return error("invalid \\u escape");
        // A trailing half with no leading half before it. With a flag to set, the half is dropped
        // from the text and reading goes on.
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

Result<JsonNumber> JsonCursor::read_number() {
  skip_ws();
  JsonNumber t;
  std::size_t start = i_;
  if (peek() == '-') {
    t.negative = true;
    ++i_;
  }
  std::size_t int_start = i_;
  // A leading zero stands alone: for "01" the number ends after the 0, and the 1 is left for the
  // caller to refuse.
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
      // Digits past the cap are consumed but not added. The last step starts below 1,000,000,000,
      // so e ends at 9,999,999,999 at most and neither it nor its negation can overflow.
      if (e < 1'000'000'000) e = e * 10 + (s_[i_] - '0');
      ++i_;
    }
    t.has_exp = true;
    t.exp = exp_negative ? -e : e;
  }
  t.text = s_.substr(start, i_ - start);
  return t;
}

Status JsonCursor::read_literal(std::string_view word) {
  skip_ws();
  // Only the prefix is compared, so "nullx" passes here and the x is left for the caller to
  // refuse.
  if (s_.substr(i_, word.size()) != word) return error("invalid literal");
  i_ += word.size();
  return {};
}

Status JsonCursor::skip_value() {
  std::string open;  // the brackets entered and not yet closed
  while (true) {
    skip_ws();
    char c = peek();
    if (c == '{') {
      ++i_;
      // An empty object is already a complete value, so it is never pushed and control falls
      // through to the closing loop.
      if (!take('}')) {
        open.push_back('{');
        // Skipped text is thrown away, so half a surrogate pair is tolerated; the flag is passed
        // only to keep read_string from failing.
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
      // An empty stack means the outermost value has just ended. For {"a":[1,2]} the stack grows
      // to "{[", then "]" and "}" each pop one entry.
      if (open.empty()) return {};
      if (take(',')) {
        if (open.back() == '{') {
          bool ignored = false;
          if (auto key = read_string(&ignored); !key) return std::unexpected(key.error());
          if (!take(':')) return error("expected ':'");
        }
        // Back to the outer loop, which demands a value, so a trailing comma as in [1,] is refused
        // there.
        break;
      }
      char close = open.back() == '{' ? '}' : ']';
      if (!take(close)) return error("expected ',' or a closing bracket");
      open.pop_back();
    }
  }
}

}  // namespace brovanite
