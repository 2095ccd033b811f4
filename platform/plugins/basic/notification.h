// The notification plugin: desktop notifications with a title and a body, shown by the backend
// (libnotify on the desktop, a recorded effect headless).
#pragma once

#include <string>

#include "platform/app/app.h"

namespace platform {

inline constexpr const char* kNotificationPluginName = "notification";

Plugin notification_plugin();

/// Shows one desktop notification. Fails with the backend's text when it cannot be shown.
Status notification_show(const AppHandle& app, const std::string& title, const std::string& body);

}  // namespace platform
