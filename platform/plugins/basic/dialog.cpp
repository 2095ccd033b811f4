#include "platform/plugins/basic/dialog.h"

#include <future>
#include <memory>

namespace platform {
namespace {

struct DialogRegistered {};

}  // namespace

Plugin dialog_plugin() {
  Plugin plugin{kDialogPluginName, {}, {}};
  plugin.setup = [](const AppHandle& app) -> Status {
    manage_state(app, DialogRegistered{});
    return {};
  };
  return plugin;
}

std::optional<std::string> save_file_dialog(const AppHandle& app, SaveDialogOptions options) {
  if (!try_app_state<DialogRegistered>(app) || on_main_thread(app)) return std::nullopt;
  // Owned by the task, then by the dialog's answer: when the loop drops either without running it,
  // the promise goes with it and the wait below ends as a cancel.
  std::promise<std::optional<std::string>> answer;
  std::future<std::optional<std::string>> chosen = answer.get_future();
  Status posted = post_later(app, [app, options = std::move(options), answer = std::move(answer)]() mutable {
    app_backend(app).save_dialog(options,
                                 [answer = std::move(answer)](std::optional<std::string> path) mutable {
                                   answer.set_value(std::move(path));
                                 });
  });
  if (!posted) return std::nullopt;
  try {
    return chosen.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace platform
