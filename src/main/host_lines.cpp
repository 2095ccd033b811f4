/*
 * Turns one raw host line, and then its JSON, into values the host reader can switch on. A line is
 * sorted by its prefix and parsed; the resulting message goes to the route lookup, and from there
 * to the notification or id reader. No state is kept between calls, and unusable fields fall back
 * to defaults instead of failing.
 */
#include "src/main/host_lines.h"

#include <array>
#include <utility>

#include "platform/base/text.h"

namespace brovanite {

HostLine classify_host_line(std::string_view line) {
  if (!is_message_line(line)) return HostLine{HostLineKind::Echo, {}};
  // A bare prefix with nothing after it is no JSON value, so it ends as Dropped, not Echo.
  platform::Result<platform::Json> parsed = platform::json_parse(line.substr(kMessagePrefix.size()));
  if (!parsed) return HostLine{HostLineKind::Dropped, {}};
  return HostLine{HostLineKind::Message, std::move(*parsed)};
}

std::optional<std::string> ready_line_address(std::string_view line) {
  if (!line.starts_with(kReadyPrefix)) return std::nullopt;
  // A ready line with only blanks after the prefix gives an empty string, not nullopt, so it still
  // counts as ready.
  return std::string(platform::trim_unicode_ws(line.substr(kReadyPrefix.size())));
}

MessageRoute route_message(const platform::Json& message) {
  static constexpr std::array<std::pair<std::string_view, MessageRoute>, 7> kRoutes{{
      {"notify", MessageRoute::Notify},
      {"unnotify", MessageRoute::Unnotify},
      {"badge", MessageRoute::Badge},
      {"spaces", MessageRoute::Spaces},
      {"window-space", MessageRoute::WindowSpace},
      {"focus-window", MessageRoute::FocusWindow},
      {"close-window", MessageRoute::CloseWindow},
  }};
  std::optional<std::string> op = platform::json_string_at(message, "op");
  if (!op) return MessageRoute::Request;
  for (const auto& [name, route] : kRoutes) {
    if (*op == name) return route;
  }
  return MessageRoute::Request;
}

std::string request_id(const platform::Json& message) { return platform::json_string_or(message, "id", ""); }

NotifyMessage read_notify(const platform::Json& message) {
  NotifyMessage n;
  if (message.is_object()) {
    auto it = message.find("onlyAway");
    // The type is tested before the read, so 0, null or "false" leaves only_away true.
    if (it != message.end() && it->is_boolean() && !it->get<bool>()) n.only_away = false;
  }
  n.tag = platform::json_string_or(message, "tag", "");
  n.title = platform::json_string_or(message, "title", "");
  n.body = platform::json_string_or(message, "body", "");
  return n;
}

}  // namespace brovanite
