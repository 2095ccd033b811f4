#include "platform/base/url_idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <string>

#include "platform/base/text.h"
#include "platform/base/url_encode.h"

namespace platform::url_detail {
namespace {

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// The URL Standard leaves CheckHyphens and VerifyDnsLength off, so labels may start or end with a
// hyphen, have hyphens in their third and fourth places, be empty or be longer than DNS allows.
// ICU reports these like every other error; they are the only ones that do not fail a domain.
constexpr std::uint32_t kAllowedErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                         UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// The one UTS #46 processor: non-transitional, Bidi and joiner checks on, STD3 rules off. ICU's
// processor is immutable once opened and safe to share between threads.
const UIDNA* uts46() {
  static const UIDNA* const processor = [] {
    UErrorCode error = U_ZERO_ERROR;
    UIDNA* opened =
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &error);
    return U_SUCCESS(error) ? opened : nullptr;
  }();
  return processor;
}

// The whole domain through UTS #46 ToASCII; false when it fails.
bool idna_to_ascii(std::string_view domain, std::string& out) {
  const UIDNA* processor = uts46();
  if (processor == nullptr || domain.size() > INT32_MAX / 4) return false;
  // Mapping can lengthen the text and Punycode lengthens it more; one retry with the size ICU asks
  // for covers whatever the first guess missed.
  out.resize(domain.size() * 2 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(processor, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(error) || (info.errors & ~kAllowedErrors) != 0) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}
}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // UTS #46 keeps ASCII code points as they are (STD3 rules off), so a forbidden one in the input
  // fails the final check anyway; refusing it first saves the trip through ICU.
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
  if (!idna_to_ascii(domain, out)) return fail("invalid international domain name");
  if (out.empty()) return fail("invalid international domain name");
  for (char c : out) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return fail("invalid domain character");
  }
  return out;
}

}  // namespace platform::url_detail
