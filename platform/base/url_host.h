// Host parsing and serialization for the URL parser: domains (through domain to ASCII), IPv4
// addresses in all their number forms, IPv6 addresses and the opaque hosts of non-special URLs.
// Internal to the url* files.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/url.h"

namespace platform::url_detail {

struct Host {
  std::string text;  // serialized
  HostKind kind = HostKind::Empty;
};

/// Parses `input` as the host of a special URL (`special`) or of a non-special one (an opaque
/// host). `input` is the raw text between the authority's "@" and its port or path.
Result<Host> host_parse(std::string_view input, bool special);

}  // namespace platform::url_detail
