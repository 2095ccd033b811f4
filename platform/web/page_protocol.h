// The page protocol: serves the application's embedded pages (origin `kAppOrigin`) decompressed,
// under the configured content security policy, with a fresh nonce in each nonce placeholder.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/app/backend.h"
#include "platform/app/context.h"

namespace platform {

/// The texts in a page that the page protocol replaces with a fresh nonce for each response; each
/// replacement adds "'nonce-N'" to "style-src" or "script-src" of that response's policy.
inline constexpr std::string_view kStyleNoncePlaceholder = "__BROVANITE_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__BROVANITE_SCRIPT_NONCE__";

/// Answers a request for `path` (e.g. "/index.html") of the application's own origin: 200 with the
/// page and its Content-Security-Policy header, 404 for a path that is not embedded, 500 when the
/// stored page cannot be decompressed or no nonce can be drawn. The page's hashes (the global ones,
/// then its own) are added to "script-src" as they are stored: complete sources, "'sha256-...'".
PageResponse serve_app_page(const AppContext& context, const std::string& path);

/// The Content-Security-Policy header value: each directive's name, a blank and its sources, the
/// directives joined by "; " (in the map's order; nothing relies on it).
std::string csp_header_value(const std::map<std::string, std::string>& policy);

}  // namespace platform
