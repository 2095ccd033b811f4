/*
 * Builds JSON text by appending to strings. The record writer lays down a fixed skeleton and
 * passes every text field through the string escaper and every coordinate through the number
 * formatter, so each value arrives already valid as JSON. The functions share no state and can be
 * called in any order.
 */
#include "src/windows/saved_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace brovanite {

std::string saved_number(double value) {
  if (!std::isfinite(value)) return "null";
  // Negative zero compares equal to 0, so only the sign bit tells the two apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // The shortest round-trip form in scientific notation gives the digits and the decimal exponent
  // of the first digit ("d.ddde+XX"); the placement below is this file's own.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // from_chars accepts a minus but not a plus; left in place, the plus would stop the parse and
  // leave exp at 0.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

  const int n = static_cast<int>(digits.size());
  // With n digits and exponent exp, 0.015 ("15", -2) gets one zero after "0.", 1440 ("144", 3)
  // gets one trailing zero and ".0", and 12.5 ("125", 1) is split after two digits.
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else if (exp >= n - 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exp - (n - 1)), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exp + 1));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(exp + 1));
    }
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    // Going through int drops the zero padding of to_chars, so 1.5e-07 ends as "1.5e-7".
    out += std::to_string(std::abs(exp));
  }
  return out;
}

std::string saved_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the test for control
    // characters and index kHex out of range.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string saved_text(const std::vector<Win>& records) {
  std::string out = "{\n  \"v\": 1,\n  \"windows\": ";
  if (records.empty()) {
    out += "[]\n}";
    return out;
  }
  out += "[\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Win& win = records[i];
    out += "    {\n";
    out += "      \"label\": " + saved_string(win.label) + ",\n";
    out += "      \"space\": " + saved_string(win.space) + ",\n";
    out += "      \"name\": " + saved_string(win.name) + ",\n";
    out += "      \"bounds\": ";
    if (win.bounds) {
      const Bounds& b = *win.bounds;
      out += "{\n";
      out += "        \"x\": " + saved_number(b.x) + ",\n";
      out += "        \"y\": " + saved_number(b.y) + ",\n";
      out += "        \"w\": " + saved_number(b.w) + ",\n";
      out += "        \"h\": " + saved_number(b.h) + "\n";
      out += "      }\n";
    } else {
      out += "null\n";
    }
    // JSON allows no comma after the last element, so the final record closes without one.
    out += i + 1 < records.size() ? "    },\n" : "    }\n";
  }
  out += "  ]\n}";
  return out;
}

}  // namespace brovanite
