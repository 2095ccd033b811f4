// The opener plugin: opens a URL or a file with the system's default handler (GIO's default
// application on the desktop, a recorded effect headless). Never through a shell.
//
// `open_with_system` is defined here, inline, so that the window code's page policy can call it
// without the window library depending on the plugin library.
#pragma once

#include <string>

#include "platform/app/app.h"
#include "platform/app/backend.h"

namespace platform {

inline constexpr const char* kOpenerPluginName = "opener";

namespace detail {
/// Registered by the plugin's set-up; its presence is what "the opener is registered" means.
struct OpenerRegistered {};
}  // namespace detail

Plugin opener_plugin();

/// Opens `url` (a URL, or an absolute file path) with the system's default handler, on the main
/// thread (in place there; elsewhere the caller waits). Fails when the opener plugin is not
/// registered, when the loop has ended, or with the system's text when nothing could be opened.
inline Status open_with_system(const AppHandle& app, const std::string& url) {
  if (!try_app_state<detail::OpenerRegistered>(app)) return fail("the opener plugin is not registered");
  Status opened;
  Status ran = detail::run_and_wait(app, [&] { opened = app_backend(app).open_with_system(url); });
  if (!ran) return ran;
  return opened;
}

}  // namespace platform
