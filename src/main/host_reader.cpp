#include "src/main/host_reader.h"

#include "platform/base/threads.h"
#include "src/link/sidecar.h"
#include "src/main/echo.h"
#include "src/main/host_lines.h"
#include "src/main/host_notify.h"
#include "src/shell/host_requests.h"
#include "src/windows/host_flows.h"

namespace brovanite {

void dispatch_host_message(const platform::AppHandle& app, platform::Json message) {
  switch (route_message(message)) {
    case MessageRoute::Notify:
      return handle_notify(app, message);
    case MessageRoute::Unnotify:  // this system keeps no notifications to take back
    case MessageRoute::Badge:     // nor a badge to show a count on
      return;
    case MessageRoute::Spaces:
      return apply_spaces(app, message);
    case MessageRoute::WindowSpace:
      return apply_window_space(app, message);
    case MessageRoute::FocusWindow:
      return apply_focus_window(app, message);
    case MessageRoute::CloseWindow:
      return apply_close_window(app, message);
    case MessageRoute::Request:
      break;
  }
  std::string id = request_id(message);
  platform::spawn_detached_or_fatal([app = platform::clone_app_handle(app), message = std::move(message),
                                     id = std::move(id)] { handle_host_request(app, message, id); });
}

namespace {

/// A host whose output has ended has usually ended too: reaped now, it is no zombie for the rest of
/// the run. It stays in `Sidecar` all the same, and `stop_host` finds its status.
void reap_if_ended(const platform::AppHandle& app) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  std::lock_guard lock(sidecar.mu);
  if (!sidecar.child) return;
  auto status = sidecar.child->try_wait();
  if (status && status->has_value()) {
    // Its id may be reused from now on: no stop may signal it any more.
    std::lock_guard pid_lock(sidecar.pid_mu);
    sidecar.pid = -1;
  }
}

}  // namespace

void read_host_output(const platform::AppHandle& app, platform::LineReader reader, int echo_fd) {
  EchoSink echo(echo_fd);
  for (;;) {
    echo.flush_before_read(reader);
    auto line = reader.next_line_view();
    if (!line || !*line) break;
    if (!is_message_line(**line)) {
      echo.add_line(**line);
      continue;
    }
    HostLine classified = classify_host_line(**line);
    if (classified.kind != HostLineKind::Message) continue;  // JSON that does not parse
    // Lines echoed so far go out first, so the shell's output keeps the host's order.
    echo.flush();
    dispatch_host_message(app, std::move(classified.message));
  }
  echo.flush();
  reap_if_ended(app);
}

}  // namespace brovanite
