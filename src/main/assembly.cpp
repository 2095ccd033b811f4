/*
 * Prepares the two halves of the application: a builder filled with plugins, handlers, shared
 * records and the set-up step, and a configuration built on a thread of its own. The saved windows
 * are read while the builder is filled, so their registry is in place before the builder is
 * returned. A configuration that cannot be built is fatal here, so the caller only ever receives a
 * finished one.
 */
#include "src/main/assembly.h"

#include <optional>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "platform/base/env.h"
#include "platform/base/files.h"
#include "platform/base/threads.h"
#include "platform/commands/authority.h"
#include "platform/plugins/basic/deep_link.h"
#include "platform/plugins/basic/dialog.h"
#include "platform/plugins/basic/notification.h"
#include "platform/plugins/basic/opener.h"
#include "platform/plugins/basic/single_instance.h"
#include "platform/plugins/updater/plugin.h"
#include "src/link/sidecar.h"
#include "src/main/deep_links.h"
#include "src/main/setup.h"
#include "src/windows/page_policy.h"
#include "src/windows/registry.h"
#include "src/windows/saved_file.h"

namespace brovanite {

std::vector<platform::Plugin> shell_plugins() {
  std::vector<platform::Plugin> plugins;
  if (!platform::env_switch("BROVANITE_NO_SINGLE_INSTANCE")) {
    plugins.push_back(platform::single_instance_plugin(&on_second_instance));
  }
  plugins.push_back(platform::notification_plugin());
  plugins.push_back(platform::deep_link_plugin());
  plugins.push_back(platform::opener_plugin());
  plugins.push_back(platform::dialog_plugin());
  plugins.push_back(platform::updater_plugin());
  // The speech plugin has a name and nothing else.
  plugins.push_back(platform::Plugin{kSpeechPluginName, {}, {}});
  return plugins;
}

platform::AppBuilder assemble_app() {
  platform::AppBuilder builder;
  // The temporary vector lives until the loop ends, so its plugins can be moved out one by one, in
  // order.
  for (platform::Plugin& plugin : shell_plugins()) builder.add_plugin(std::move(plugin));
  builder.set_permission_handler(&on_permission_request);
  builder.set_page_call_handler(&platform::authorize_page_call);
  builder.manage_shared(std::make_shared<Sidecar>());
  builder.manage_shared(std::make_shared<PendingLinks>());
  // The data folder is only worked out here; the first save creates it.
  std::string path = platform::path_join(data_folder(), "windows.json");
  std::vector<Win> wins = load_saved(path);
  // `path` is moved only after `load_saved` has read it.
  builder.manage_shared(make_windows(std::move(path), std::move(wins)));
  builder.set_setup(&setup_app);
  return builder;
}

platform::AppContext build_context_or_fatal(int large_icon_size) {
  // Empty until the thread's body stores a result. The body writes it by reference, so the call
  // below must not return before the body has ended.
  std::optional<platform::Result<platform::AppContext>> built;
  platform::Status ran = platform::run_on_thread_with_stack(kContextThreadStack, [&] {
    built.emplace(build_app_context(embedded_asset_table(), large_icon_size));
    if (!*built) {
      // The failure's own report comes from the thread that met it.
      std::string line = built->error().message + "\n";
      (void)platform::fd_write_all(2, line);
    }
  });
  // Checked first: without a thread `built` is empty as well, and the next check would hide the
  // reason.
  if (!ran) platform::fatal("unable to create thread with 8MiB stack: " + ran.error().message);
  if (!built || !*built)
    platform::fatal("the generated application context failed while it was being created");
  return std::move(**built);
}

}  // namespace brovanite
