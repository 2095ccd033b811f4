// The page bridge: pages call `window.__BROVANITE__.invoke(command, args)`, which answers a promise.
// A small script injected into every page defines it over a WebKit script message handler with
// replies; the handler builds the `PageCall` from the web view itself (its window's label, the origin
// of the page it last committed, whether that is the application's own origin) and never from what
// the page says, hands it to the core and settles the page's promise with the answer.
#pragma once

#include <string_view>

#include "platform/base/result.h"

namespace platform::gtk {

struct NativeWindow;

/// The injected script (embedded at build time from bridge.js).
std::string_view bridge_script();

/// Adds the script and the message handler to the window's user content manager. Main thread.
Status install_page_bridge(NativeWindow& window);

}  // namespace platform::gtk
