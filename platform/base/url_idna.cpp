#include "platform/base/url_idna.h"

#include <idn2.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/text.h"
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

// Punycode (RFC 3492) decoding of an A-label's part after "xn--"; nothing when it is malformed
// or decodes to something that is not a Unicode scalar value.
std::optional<std::u32string> punycode_decode(std::string_view input) {
  constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  constexpr std::uint64_t kMax = 0x10FFFF;
  std::u32string out;
  const std::size_t delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t k = 0; k < delimiter; ++k) out.push_back(static_cast<unsigned char>(input[k]));
    in = delimiter + 1;
  }
  auto adapt = [&](std::uint64_t delta, std::uint64_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
      delta /= kBase - kTMin;
      k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  std::uint64_t n = 128, i = 0, bias = 72;
  while (in < input.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint64_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const char c = ascii_lower(input[in++]);
      std::uint64_t digit = 0;
      if (c >= 'a' && c <= 'z') {
        digit = static_cast<std::uint64_t>(c - 'a');
      } else if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint64_t>(c - '0') + 26;
      } else {
        return std::nullopt;
      }
      i += digit * w;
      if (i > (kMax + 1) * (out.size() + 1)) return std::nullopt;  // n would pass U+10FFFF
      const std::uint64_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      if (digit < t) break;
      w *= kBase - t;
      if (w > kMax * (out.size() + 1)) return std::nullopt;
    }
    bias = adapt(i - old_i, out.size() + 1, old_i == 0);
    n += i / (out.size() + 1);
    i %= out.size() + 1;
    if (n > kMax || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

// One label (or, when the label holds a non-ASCII full stop, several) through libidn2's UTS #46
// mapping and checks. The A-label round trip is off: it re-checks the output under IDNA2008's
// stricter rules and refuses labels UTS #46 accepts, such as ones holding "$".
bool idna_to_ascii(const std::string& input, std::string& out) {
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

// An ASCII label starting with "xn--" stands for its decoded form, which must already be what
// UTS #46 maps to (no upper case, nothing mapped or ignored, NFC) and pass its checks. libidn2
// checks decoded labels under IDNA2008 rather than UTS #46 rules, so the decoded form goes
// through the same path as a Unicode label and must come back as this very A-label.
bool ace_label_to_ascii(std::string_view label, std::string& out) {
  std::string lower;
  lower.reserve(label.size());
  for (char c : label) lower.push_back(ascii_lower(c));
  const auto decoded = punycode_decode(std::string_view(lower).substr(4));
  if (!decoded || decoded->empty()) return false;
  std::string unicode;
  for (char32_t cp : *decoded) {
    if (cp == 0 || cp == '.') return false;
    append_utf8(unicode, cp);
  }
  std::string again;
  if (!idna_to_ascii(unicode, again) || again != lower) return false;
  out += lower;
  return true;
}
}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // UTS #46 keeps ASCII code points as they are (STD3 rules off), so a forbidden one in the input
  // fails the final check anyway; refusing it first also keeps NUL away from libidn2.
  bool plain = true;  // ASCII without A-labels: lower-casing is all UTS #46 does to it
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (is_forbidden_domain_byte(c)) return fail("invalid domain character");
    if (c >= 0x80 || ((i == 0 || domain[i - 1] == '.') && starts_with_ace_prefix(domain.substr(i)))) {
      plain = false;
    }
  }
  if (domain.empty()) return fail("invalid international domain name");
  std::string out;
  if (plain) {
    out.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
    return out;
  }
  out.reserve(domain.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    bool ok = true;
    if (!is_ascii(label)) {
      ok = idna_to_ascii(std::string(label), out);  // libidn2 wants a terminated string
    } else if (starts_with_ace_prefix(label)) {
      ok = ace_label_to_ascii(label, out);
    } else {
      for (char c : label) out.push_back(ascii_lower(c));
    }
    if (!ok) return fail("invalid international domain name");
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
