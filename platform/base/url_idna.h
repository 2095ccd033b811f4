// Domain to ASCII for the URL parser: UTS #46 processing through ICU (non-transitional, Bidi and
// joiner checks on, STD3 rules and hyphen checks off, no DNS length limits), then the forbidden
// domain code point check.
// Internal to the url* files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform::url_detail {

/// Converts `domain` (valid UTF-8, already percent-decoded) to its ASCII form. Labels that are
/// ASCII and do not start with "xn--" are only lower-cased, which is what UTS #46 does to them;
/// any other domain goes through ICU whole.
Result<std::string> domain_to_ascii(std::string_view domain);

namespace table_detail {
constexpr std::array<std::uint8_t, 256> make_host_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[c] = 3;
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] |= 2;
  table['%'] |= 2;
  table[0x7F] |= 2;
  return table;
}
inline constexpr std::array<std::uint8_t, 256> kHostTable = make_host_table();
}  // namespace table_detail

/// Whether `c` may not appear in any host: NUL, tab, LF, CR, space and # / : < > ? @ [ \ ] ^ |.
inline bool is_forbidden_host_byte(unsigned char c) { return (table_detail::kHostTable[c] & 1) != 0; }
/// Whether `c` may not appear in a domain: the forbidden host code points, the other C0 controls,
/// "%" and DEL.
inline bool is_forbidden_domain_byte(unsigned char c) { return (table_detail::kHostTable[c] & 2) != 0; }

}  // namespace platform::url_detail
