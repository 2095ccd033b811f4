// The origin of a page address, as the page bridge reports it to the command authority, and the
// addresses that the page protocol serves. A page is the application's own only when its origin is
// exactly `kAppOrigin`; these two rules must agree on which addresses those are. GLib only (no GTK
// or WebKit), so that the rules can be fuzzed without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::gtk {

/// The serialized origin of an address: scheme://host[:port] for the web's schemes and the app
/// scheme, "null" for every other address (data:, about:, file:, blob:, unparsable text).
std::string origin_of(std::string_view url);

/// The path the page protocol serves for an address of the app scheme on its one host
/// ("brovanite-app://localhost/index.html" -> "/index.html"; no path -> "/"); nothing for an
/// address of another scheme or host, or with a port.
std::optional<std::string> app_page_path(std::string_view url);

}  // namespace platform::gtk
