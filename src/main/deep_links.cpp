#include "src/main/deep_links.h"

#include <optional>

#include "platform/base/json.h"
#include "platform/base/url.h"
#include "platform/plugins/basic/deep_link.h"
#include "platform/window/window.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "src/windows/focus.h"

namespace brovanite {

void handle_deep_link(const platform::AppHandle& app, const std::string& link) {
  if (!link.starts_with(kDeepLinkPrefix)) return;
  std::optional<platform::Window> front = front_window(app);
  std::string front_label = front ? front->label : "main";
  platform::Json message{{"op", "open"}, {"url", link}, {"front", front_label}};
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
  if (sent != HostSend::Sent) (void)focus_window(app, "main");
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
