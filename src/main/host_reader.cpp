#include "src/main/host_reader.h"

#include <unistd.h>

#include "platform/base/files.h"
#include "src/link/host_stop.h"
#include "src/link/sidecar.h"
#include "src/main/echo.h"
#include "src/main/host_lines.h"
#include "src/main/host_notify.h"
#include "src/shell/host_requests.h"
#include "src/windows/host_flows.h"

namespace brovanite {

platform::Status dispatch_host_message(const platform::AppHandle& app, platform::Json message,
                                       RequestWorkers& workers) {
  switch (route_message(message)) {
    case MessageRoute::Notify:
      handle_notify(app, message);
      return {};
    case MessageRoute::Unnotify:  // this system keeps no notifications to take back
    case MessageRoute::Badge:     // nor a badge to show a count on
      return {};
    case MessageRoute::Spaces:
      apply_spaces(app, message);
      return {};
    case MessageRoute::WindowSpace:
      apply_window_space(app, message);
      return {};
    case MessageRoute::FocusWindow:
      apply_focus_window(app, message);
      return {};
    case MessageRoute::CloseWindow:
      apply_close_window(app, message);
      return {};
    case MessageRoute::Request:
      break;
  }
  std::string id = request_id(message);
  return workers.run([app = platform::clone_app_handle(app), message = std::move(message),
                      id = std::move(id)] { handle_host_request(app, message, id); });
}

namespace {

/// A host whose output has ended is reaped once it has ended too (which can come later: a host
/// killed outright closes its output before it is gone), so it is no zombie for the rest of the
/// run. It stays in `Sidecar` all the same, and `stop_host` finds its status.
void reap_when_ended(const platform::AppHandle& app) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  pid_t pid = -1;
  {
    std::lock_guard pid_lock(sidecar.pid_mu);
    pid = sidecar.pid;
  }
  // Not reaped by this wait, so the id cannot be reused meanwhile by another process.
  platform::Child::await_end(pid);
  std::lock_guard lock(sidecar.mu);
  if (!sidecar.child) return;
  auto status = sidecar.child->try_wait();
  if (status && status->has_value()) {
    // Its id may be reused from now on: no stop may signal it any more.
    std::lock_guard pid_lock(sidecar.pid_mu);
    sidecar.pid = -1;
  }
}

/// The end of a link whose requests can no longer be served: said on standard error, and the
/// host is stopped as at the exit, rather than a link that looks alive and answers nothing.
void give_up_link(const platform::AppHandle& app, const std::string& why) {
  (void)platform::fd_write_all(STDERR_FILENO,
                               "the host's requests cannot be served (" + why + "): stopping the host\n");
  stop_host(app);
}

}  // namespace

void read_host_output(const platform::AppHandle& app, platform::LineReader reader, int echo_fd) {
  auto workers = RequestWorkers::create();
  {
    EchoSink echo(echo_fd);
    for (;;) {
      echo_plain_lines(reader, echo);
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
      if (platform::Status st = dispatch_host_message(app, std::move(classified.message), *workers); !st) {
        give_up_link(app, st.error().message);
        break;
      }
    }
  }
  workers->close();
  reap_when_ended(app);
}

}  // namespace brovanite
