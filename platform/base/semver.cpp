#include "platform/base/semver.h"

#include <algorithm>

#include "platform/base/text.h"

namespace platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Semver> parse() {
    if (text_.empty()) return fail("empty string, expected a semver version");
    Semver v;
    if (!number(v.major, "major") || !dot("major") || !number(v.minor, "minor") || !dot("minor") ||
        !number(v.patch, "patch")) {
      return fail(error_);
    }
    if (pos_ < text_.size() && text_[pos_] == '-') {
      ++pos_;
      if (!identifiers(v.pre, "pre-release", true)) return fail(error_);
    }
    if (pos_ < text_.size() && text_[pos_] == '+') {
      ++pos_;
      if (!identifiers(v.build, "build metadata", false)) return fail(error_);
    }
    if (pos_ < text_.size()) return fail("unexpected character " + here() + " after the version");
    return v;
  }

 private:
  // The character at the current position, quoted, for error texts.
  std::string here() const { return "'" + utf8_prefix_chars(text_.substr(pos_), 1) + "'"; }

  bool error(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool number(std::uint64_t& out, const char* part) {
    const std::string what = std::string(part) + " version number";
    if (pos_ == text_.size()) return error("unexpected end of input while parsing " + what);
    if (!is_digit(text_[pos_])) return error("unexpected character " + here() + " while parsing " + what);
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (value > (UINT64_MAX - digit) / 10) return error("value of " + what + " is too large");
      value = value * 10 + digit;
      ++pos_;
    }
    if (pos_ - start > 1 && text_[start] == '0') return error("invalid leading zero in " + what);
    out = value;
    return true;
  }

  bool dot(const char* after) {
    if (pos_ == text_.size()) {
      return error(std::string("unexpected end of input after ") + after + " version number");
    }
    if (text_[pos_] != '.') {
      return error("unexpected character " + here() + " after " + after + " version number");
    }
    ++pos_;
    return true;
  }

  // Dot-separated, non-empty identifiers of [0-9A-Za-z-]; `numeric_rule`: an identifier of digits
  // alone has no leading zero (pre-release identifiers).
  bool identifiers(std::vector<std::string>& out, const char* part, bool numeric_rule) {
    for (;;) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_ident_char(text_[pos_])) ++pos_;
      const std::string_view ident = text_.substr(start, pos_ - start);
      if (ident.empty()) {
        if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != '+') {
          return error("unexpected character " + here() + " in " + part + " identifier");
        }
        return error(std::string("empty identifier segment in ") + part);
      }
      if (numeric_rule && ident.size() > 1 && ident[0] == '0' && all_digits(ident)) {
        return error(std::string("invalid leading zero in ") + part + " identifier");
      }
      out.emplace_back(ident);
      if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        continue;
      }
      return true;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Pre-release identifiers: numeric ones compare as numbers (of any size: no leading zeros, so the
// longer is the larger) and below alphanumeric ones, which compare by their ASCII bytes.
int compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
  }
  if (a_num != b_num) return a_num ? -1 : 1;
  return sign(a.compare(b));
}

}  // namespace

Result<Semver> semver_parse(std::string_view text) { return Parser(text).parse(); }

std::string semver_display(const Semver& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  for (std::size_t i = 0; i < version.pre.size(); ++i) out += (i == 0 ? "-" : ".") + version.pre[i];
  for (std::size_t i = 0; i < version.build.size(); ++i) out += (i == 0 ? "+" : ".") + version.build[i];
  return out;
}

int semver_compare(const Semver& a, const Semver& b) {
  if (int c = compare_numbers(a.major, b.major); c != 0) return c;
  if (int c = compare_numbers(a.minor, b.minor); c != 0) return c;
  if (int c = compare_numbers(a.patch, b.patch); c != 0) return c;
  // A version without pre-release identifiers ranks above any with them.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  }
  return compare_numbers(a.pre.size(), b.pre.size());
}

}  // namespace platform
