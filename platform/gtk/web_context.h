// The WebKit context that every web view of the backend shares, with the page protocol: the
// application's own scheme is a WebKit URI scheme whose requests the core answers
// (`BackendSink::serve_page`), with the status, content type and headers (the content security
// policy) of its answer, and the web data that lasts across restarts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/app/backend.h"
#include "platform/gtk/gobject_ptr.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::gtk {

using PageServer = std::function<PageResponse(const std::string& path)>;

/// A context whose app scheme is served by `serve`. Requests for another host of that scheme are
/// answered 404 without asking `serve`: only one origin is the application's own. Its pages keep
/// their data (cookies in an SQLite file, local storage, IndexedDB, caches) from one run to the
/// next in folders named `identifier` under the user's XDG data and cache folders; with an empty
/// `identifier` (a backend without an identity), in WebKit's default place, cookies in memory.
/// Main thread.
GObjectPtr<WebKitWebContext> make_web_context(PageServer serve, const std::string& identifier);

/// The address of an application page: "index.html" -> "brovanite-app://localhost/index.html".
std::string app_page_url(std::string_view page);

}  // namespace platform::gtk
