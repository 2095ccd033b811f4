// The URL record the parser fills in, and its conversion to and from `Url` (which keeps only the
// serialization and offsets into it). Internal to the url* files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/url.h"
#include "platform/base/url_host.h"

namespace platform {

namespace url_detail {

/// A URL's components as separate texts while the parser builds it. The path is kept serialized:
/// "/" before each segment (so an empty list is "" and [""] is "/"), or the opaque path itself.
struct Record {
  std::string scheme;
  bool special = false;
  int default_port = -1;  // -1: none
  std::string username;
  std::string password;
  bool has_host = false;
  Host host;
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path = false;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;
};

/// Sets `scheme` and the facts that follow from it (special, default port).
void set_scheme(Record& record, std::string_view scheme);

}  // namespace url_detail

struct UrlAccess {
  static Url build(const url_detail::Record& record);
  /// Copies the base URL's username, password, host and port into `record`.
  static void copy_authority(const Url& base, url_detail::Record& record);
  static void copy_host(const Url& base, url_detail::Record& record);
  static bool has_query(const Url& url) { return url.has_query_; }
};

}  // namespace platform
