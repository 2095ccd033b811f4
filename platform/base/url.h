// URLs as web browsers read them: the WHATWG URL Standard's basic URL parser (special and
// non-special schemes, file URLs with Windows drive letters, IPv4, IPv6, opaque and international
// hosts) and its serializer, with the URL API's component views. The shell parses window
// addresses, deep links and host addresses with it, so it avoids regexes and needless copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform {

/// What the URL's host is: None when it has no host at all ("mailto:x"), Empty for the empty host
/// ("file:///x", "sc://"), Opaque for the host of a non-special URL.
enum class HostKind { None, Domain, IPv4, IPv6, Opaque, Empty };

/// A parsed URL. It keeps its serialization and the position of each component in it, so the
/// accessors are substrings of `href()`.
class Url {
 public:
  const std::string& href() const { return href_; }
  std::string scheme() const { return href_.substr(0, scheme_end_); }  // without ":"
  std::string protocol() const { return href_.substr(0, scheme_end_ + 1); }
  std::string username() const { return slice(username_begin_, username_end_); }
  std::string password() const { return slice(password_begin_, password_end_); }
  /// The hostname plus ":port" when a port is set (the URL API's "host").
  std::string host() const { return slice(host_begin_, port_end_); }
  /// The serialized host ("[::1]" for IPv6); "" when there is none.
  std::string hostname() const { return slice(host_begin_, host_end_); }
  /// The port in decimal; "" when none is set (also when it was the scheme's default port).
  std::string port() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string pathname() const { return slice(path_begin_, path_end_); }
  /// "?" and the query; "" when the query is null or empty.
  std::string search() const;
  /// "#" and the fragment; "" when the fragment is null or empty.
  std::string hash() const;
  /// The serialization of the URL's origin: "scheme://host[:port]" for http, https, ws, wss and
  /// ftp URLs (and blob URLs wrapping one of http or https), "null" for an opaque origin.
  std::string origin() const;
  HostKind host_kind() const { return host_kind_; }
  bool has_opaque_path() const { return opaque_path_; }

  /// Whether the scheme is one of the special ones (ftp, file, http, https, ws, wss).
  bool is_special() const { return special_; }
  bool has_credentials() const { return username_end_ > username_begin_ || password_end_ > password_begin_; }
  /// The query and fragment without their "?" / "#"; nothing when null (unlike `search`/`hash`,
  /// which cannot tell "http://a/?" from "http://a/").
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  /// The serialized path (the opaque path itself when `has_opaque_path()`).
  std::string_view path_view() const { return view(path_begin_, path_end_); }
  std::string_view scheme_view() const { return view(0, scheme_end_); }
  std::string_view hostname_view() const { return view(host_begin_, host_end_); }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend struct UrlAccess;

  std::string slice(std::uint32_t begin, std::uint32_t end) const {
    return std::string(href_.data() + begin, end - begin);
  }
  std::string_view view(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_.data() + begin, end - begin);
  }

  // The serialization is scheme ":" ["//" [username [":" password] "@"] host [":" port]]
  // ["/."] path ["?" query] ["#" fragment]; each pair below brackets one component, with equal
  // values for an absent one.
  std::string href_;
  std::uint32_t scheme_end_ = 0;
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0, port_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::uint32_t query_end_ = 0;  // the query, when present, is [path_end_ + 1, query_end_)
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool opaque_path_ = false;
  bool special_ = false;
  bool has_query_ = false;
  bool has_fragment_ = false;  // the fragment, when present, is [query_end_ + 1, size)
};

/// Parses `input` against an optional `base` URL. Leading and trailing C0 controls and spaces are
/// stripped and ASCII tabs and newlines removed first; input that is not valid UTF-8 is refused.
/// The error text says what is wrong ("relative URL without a base", "invalid port number",
/// "invalid IPv6 address", "empty host", "invalid URL scheme", "invalid UTF-8", ...).
Result<Url> url_parse(std::string_view input, const Url* base = nullptr);

}  // namespace platform
