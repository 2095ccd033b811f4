#include "platform/plugins/basic/notification.h"

#include "platform/app/backend.h"

namespace platform {

Plugin notification_plugin() { return Plugin{kNotificationPluginName, {}, {}}; }

Status notification_show(const AppHandle& app, const std::string& title, const std::string& body) {
  Backend& backend = app_backend(app);
  // Backends are driven from the main thread only.
  Status shown;
  Status st = detail::run_and_wait(app, [&] { shown = backend.show_notification(title, body); });
  if (!st) return st;
  return shown;
}

}  // namespace platform
