// Domain to ASCII for the URL parser: UTS #46 processing (non-transitional, STD3 rules and hyphen
// checks off, no DNS length limits) through libidn2, then the forbidden domain code point check.
// Internal to the url* files.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform::url_detail {

/// Converts `domain` (valid UTF-8, already percent-decoded) to its ASCII form. Labels that are
/// ASCII and do not start with "xn--" are only lower-cased, which is what UTS #46 does to them;
/// the others go through libidn2 one label at a time.
Result<std::string> domain_to_ascii(std::string_view domain);

/// Whether `c` may not appear in a domain: the forbidden host code points, the other C0 controls,
/// "%" and DEL.
bool is_forbidden_domain_byte(unsigned char c);
/// Whether `c` may not appear in any host: NUL, tab, LF, CR, space and # / : < > ? @ [ \ ] ^ |.
bool is_forbidden_host_byte(unsigned char c);

}  // namespace platform::url_detail
