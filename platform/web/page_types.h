// The records the web-view layer speaks in: the pages compiled into the executable, a response of
// the page protocol, and a page bridge call as it reaches the command authority.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/json.h"

namespace platform {

/// The pages compiled into the executable.
struct AssetTable {
  std::map<std::string, std::vector<std::uint8_t>> asset_bytes;  // path -> Brotli-compressed bytes
  std::vector<std::string> global_hashes;                        // CSP hashes for every page
  std::map<std::string, std::vector<std::string>> page_hashes;   // path -> CSP hashes of that page
};

/// A response of the page protocol for a page of the application's own origin.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

/// A page bridge call: a command a page invoked, with the page's origin and the calling window
/// taken from the web view (never from the page).
struct PageCall {
  std::string window_label;
  std::string webview_label;
  std::string origin;   // the page's origin, serialized (e.g. "brovanite-app://localhost")
  bool local = false;   // the page was served by the page protocol
  std::string command;  // "plugin:opener|open_url", "core:window|set_title", ...
  Json args;
};

}  // namespace platform
