/*
 * Ties the application's start and end to the event loop. At the start, the update record and the
 * main window are in place before a detached thread runs the host start. At the end, the windows
 * are saved before the host is stopped.
 */
#include "src/main/setup.h"

#include "platform/base/threads.h"
#include "platform/plugins/basic/deep_link.h"
#include "src/link/host_stop.h"
#include "src/main/deep_links.h"
#include "src/main/host_start.h"
#include "src/main/update_link.h"
#include "src/windows/creation.h"
#include "src/windows/geometry.h"
#include "src/windows/registry.h"

namespace brovanite {

platform::Status setup_app(const platform::AppHandle& app) {
  // Comes first because the copy of the update state sent after the ready line is read from this
  // record.
  create_update_record(app);

  (void)platform::listen_event(app, platform::kDeepLinkNewUrlEvent,
                               [app = platform::clone_app_handle(app)](const std::string& payload) {
                                 on_deep_link_event(app, payload);
                               });

  // No host runs and no window exists yet, so each of these waits in PendingLinks for the ready line.
  if (auto links = platform::deep_link_current(app)) {
    for (const std::string& link : *links) handle_deep_link(app, link);
  }

  platform::Result<platform::Window> main_window = create_main_window(app);
  if (!main_window) return std::unexpected(main_window.error());

  // The thread outlives this call, so it owns a cloned handle and its own copy of the window.
  platform::spawn_detached_or_fatal(
      [app = platform::clone_app_handle(app), window = *main_window] { start_host(app, window); });
  return {};
}

void on_run_event_with_grace(const platform::AppHandle& app, const platform::RunEvent& event,
                             std::chrono::milliseconds host_grace) {
  switch (event.kind) {
    case platform::RunEventKind::ExitRequested:
      // Bounds are captured first so that the save below writes the current ones.
      capture_bounds(app);
      save_windows_for_exit(state_windows(app));
      return;
    case platform::RunEventKind::Exit:
      save_windows_for_exit(state_windows(app));
      // Comes after the save, because the stop may wait as long as `host_grace`.
      stop_host(app, host_grace);
      return;
    case platform::RunEventKind::Ready:
      return;
  }
}

void on_run_event(const platform::AppHandle& app, const platform::RunEvent& event) {
  on_run_event_with_grace(app, event, kHostStopGrace);
}

}  // namespace brovanite
