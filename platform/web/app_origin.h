// The origins of the web-view layer: the scheme and origin under which the page protocol serves
// the application's own pages, and the origin of the page bridge's IPC pseudo-host.
//
// Backends register `kAppScheme` with their web view and report exactly `kAppOrigin` as the
// origin of the pages it serves; the command authority treats no other origin as the
// application's own. The scheme differs from the deep-link scheme "brovanite" on purpose: a link
// handed to the system must never be mistaken for one of our pages, nor the other way round.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kAppScheme = "brovanite-app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "brovanite-app://localhost";
/// The http origin through which the page bridge reaches the shell, allowed in "connect-src".
inline constexpr std::string_view kIpcOrigin = "http://ipc.localhost";

}  // namespace platform
