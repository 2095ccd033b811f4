// The host's lines as data: which lines are messages, what each message asks for, and the keys of
// the notification messages, read leniently. Pure functions, so the rules can be tested and fuzzed
// without a running application.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.h"

namespace brovanite {

inline constexpr std::string_view kMessagePrefix = "BROVANITE_SHELL ";
inline constexpr std::string_view kReadyPrefix = "BROVANITE_READY ";

enum class HostLineKind {
  Echo,     // not a message line: echoed
  Dropped,  // a message line whose JSON does not parse: neither echoed nor reported
  Message,  // a message line with its JSON value
};

struct HostLine {
  HostLineKind kind = HostLineKind::Echo;
  platform::Json message;  // Message only
};

/// At least 16 bytes, the first 16 exactly "BROVANITE_SHELL ".
inline bool is_message_line(std::string_view line) { return line.starts_with(kMessagePrefix); }

/// A line read after readiness: a message line is at least 16 bytes whose first 16 are exactly
/// "BROVANITE_SHELL "; the rest must be one JSON value.
HostLine classify_host_line(std::string_view line);

/// The address of a ready line (its bytes after "BROVANITE_READY ", Unicode white space trimmed),
/// or nothing when the line is not one.
std::optional<std::string> ready_line_address(std::string_view line);

enum class MessageRoute { Notify, Unnotify, Badge, Spaces, WindowSpace, FocusWindow, CloseWindow, Request };

/// What a message asks for: only a string "op" equal byte for byte to one of the seven names
/// routes to its handler; anything else (another name, a non-string "op", none, a value that is
/// not an object) is a request.
MessageRoute route_message(const platform::Json& message);

/// The request's "id" when it is a string, else "".
std::string request_id(const platform::Json& message);

struct NotifyMessage {
  bool only_away = true;  // false only when "onlyAway" is exactly false
  std::string tag;
  std::string title;
  std::string body;
};

NotifyMessage read_notify(const platform::Json& message);

/// A notification is shown only when it has a tag and a title.
inline bool notify_has_content(const NotifyMessage& n) { return !n.tag.empty() && !n.title.empty(); }

}  // namespace brovanite
