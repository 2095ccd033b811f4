// The page protocol: serves the application's embedded pages (origin `kAppOrigin`) decompressed,
// under the configured content security policy, with a fresh nonce in each nonce placeholder.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/web/page_types.h"

namespace platform {

/// The texts in a page that the page protocol replaces with a fresh nonce for each response; each
/// replacement adds "'nonce-N'" to "style-src" or "script-src" of that response's policy.
inline constexpr std::string_view kStyleNoncePlaceholder = "__BROVANITE_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__BROVANITE_SCRIPT_NONCE__";

/// Answers a request for `path` (e.g. "/index.html") of the application's own origin from the
/// embedded `assets` under the content security policy `policy`: 200 with the page and its
/// Content-Security-Policy header, 404 for a path that is not embedded, 500 when the
/// stored page cannot be decompressed or no nonce can be drawn. The page's hashes (the global ones,
/// then its own) are added to "script-src" as they are stored: complete sources, "'sha256-...'".
PageResponse serve_app_page(const AssetTable& assets, const std::map<std::string, std::string>& policy,
                            const std::string& path);

/// The Content-Security-Policy header value: each directive's name, a blank and its sources, the
/// directives joined by "; " (in the map's order; nothing relies on it).
std::string csp_header_value(const std::map<std::string, std::string>& policy);

}  // namespace platform
