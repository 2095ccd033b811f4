#include "platform/base/url_idna.h"

#include <idn2.h>

#include <cstdlib>

#include "platform/base/url_encode.h"

namespace platform::url_detail {
namespace {

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// One label (or, when the label holds a non-ASCII full stop, several) through libidn2's UTS #46
// mapping and checks. The A-label round trip is off: it re-checks the output under IDNA2008's
// stricter rules and refuses labels UTS #46 accepts, such as ones holding "$".
bool idna_label_to_ascii(std::string_view label, std::string& out) {
  std::string input(label);  // libidn2 wants a terminated string
  char* result = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                reinterpret_cast<std::uint8_t**>(&result),
                                IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
  if (rc != IDN2_OK) {
    idn2_free(result);
    return false;
  }
  out.append(result);
  idn2_free(result);
  return true;
}

}  // namespace

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char c) {
  return c <= 0x1F || c == '%' || c == 0x7F || is_forbidden_host_byte(c);
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  // UTS #46 keeps ASCII code points as they are (STD3 rules off), so a forbidden one in the input
  // fails the final check anyway; refusing it first also keeps NUL away from libidn2.
  for (char c : domain) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return fail("invalid domain character");
  }
  std::string out;
  out.reserve(domain.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!starts_with_ace_prefix(label) && is_ascii(label)) {
      for (char c : label) out.push_back(ascii_lower(c));
    } else if (!idna_label_to_ascii(label, out)) {
      return fail("invalid international domain name");
    }
    if (dot == std::string_view::npos) break;
    out.push_back('.');
    start = dot + 1;
  }
  if (out.empty()) return fail("invalid international domain name");
  for (char c : out) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return fail("invalid domain character");
  }
  return out;
}

}  // namespace platform::url_detail
