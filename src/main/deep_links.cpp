#include "src/main/deep_links.h"

#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "platform/base/threads.h"
#include "platform/base/url.h"
#include "platform/plugins/basic/deep_link.h"
#include "platform/window/window.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "src/windows/focus.h"

namespace brovanite {

namespace {

/// Sends one link, or queues it while no host is connected. Not on the main thread: the write
/// waits for a host that does not read, and `PendingLinks` is held meanwhile.
void send_or_queue(const platform::AppHandle& app, const std::string& link, const platform::Json& message) {
  HostSend sent;
  {
    // Sending and queueing in one hold of PendingLinks, which the host start also holds while it
    // stores the host and takes the queue (see sidecar.h), so no link stays queued once the host
    // is connected.
    auto& pending = platform::app_state<PendingLinks>(app);
    std::lock_guard lock(pending.mu);
    sent = write_to_host(app, message);
    if (sent == HostSend::NoHost) pending.links.push_back(link);
  }
  // Any failed send brings the shell forward, so the user sees it while the host starts (or while
  // the link could not reach it).
  if (sent != HostSend::Sent) {
    (void)platform::send_to_event_loop(app, [app] { (void)focus_window(app, "main"); });
  }
}

/// The sender thread: takes the links of the outbox oldest first until it is empty, so links reach
/// the host in the order they came.
void drain_outbox(const platform::AppHandle& app) {
  auto& pending = platform::app_state<PendingLinks>(app);
  for (;;) {
    std::pair<std::string, platform::Json> next;
    {
      std::lock_guard lock(pending.outbox_mu);
      if (pending.outbox.empty()) {
        pending.sending = false;
        return;
      }
      next = std::move(pending.outbox.front());
      pending.outbox.pop_front();
    }
    send_or_queue(app, next.first, next.second);
  }
}

}  // namespace

void handle_deep_link(const platform::AppHandle& app, const std::string& link) {
  if (!link.starts_with(kDeepLinkPrefix)) return;
  std::optional<platform::Window> front = front_window(app);
  std::string front_label = front ? front->label : "main";
  platform::Json message{{"op", "open"}, {"url", link}, {"front", front_label}};
  auto& pending = platform::app_state<PendingLinks>(app);
  {
    std::lock_guard lock(pending.outbox_mu);
    pending.outbox.emplace_back(link, std::move(message));
    if (pending.sending) return;  // the running sender takes it after the links before it
    pending.sending = true;
  }
  platform::Status started =
      platform::spawn_detached([app = platform::clone_app_handle(app)] { drain_outbox(app); });
  if (!started) {
    // Without a thread of its own the link still goes out, here, as it would have with one.
    (void)platform::fd_write_all(STDERR_FILENO, "cannot start the deep-link sender (" +
                                                    started.error().message + "); sending in place\n");
    drain_outbox(app);
  }
}

void on_deep_link_event(const platform::AppHandle& app, const std::string& payload) {
  platform::Result<platform::Json> parsed = platform::json_parse(payload);
  if (!parsed || !parsed->is_array()) return;
  std::vector<std::string> links;
  for (const platform::Json& item : *parsed) {
    if (!item.is_string()) return;
    platform::Result<platform::Url> url = platform::url_parse(item.get<std::string>());
    if (!url) return;
    links.push_back(url->href());
  }
  for (const std::string& link : links) handle_deep_link(app, link);
}

void on_second_instance(const platform::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd) {
  (void)cwd;
  platform::deep_link_handle_args(app, args);
  if (std::optional<platform::Window> front = front_window(app)) {
    (void)platform::window_unminimize(*front);
    (void)platform::window_set_focus(*front);
  }
}

}  // namespace brovanite
