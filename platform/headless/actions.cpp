/*
 * Turns one control-file line into an `Action`, or into nothing when the line is no object or its
 * "do" is not in the table.
 */
#include "platform/headless/actions.h"

#include <map>
#include <string_view>

namespace platform::headless {

std::optional<Action> parse_control_line(const Json& line) {
  // `Scale` has no entry, so a control line cannot ask for it.
  static const std::map<std::string, ActionKind, std::less<>> kinds = {
      {"close", ActionKind::Close},
      {"move", ActionKind::Move},
      {"resize", ActionKind::Resize},
      {"focus", ActionKind::Focus},
      {"blur", ActionKind::Blur},
      {"minimize", ActionKind::Minimize},
      {"restore", ActionKind::Restore},
      {"fullscreen", ActionKind::Fullscreen},
      {"save-answer", ActionKind::SaveAnswer}};
  if (!line.is_object()) return std::nullopt;
  auto kind = kinds.find(json_string_or(line, "do", ""));
  if (kind == kinds.end()) return std::nullopt;
  // A value of the wrong type counts as missing: {"do":"move","x":"5","y":7} gives x 0 and y 7.
  auto num = [&](const char* key) {
    return line.contains(key) && line[key].is_number() ? line[key].get<double>() : 0.0;
  };
  Action a;
  a.kind = kind->second;
  a.label = json_string_or(line, "label", "");
  a.x = num("x");
  a.y = num("y");
  a.w = num("w");
  a.h = num("h");
  a.on = line.contains("on") && line["on"].is_boolean() && line["on"].get<bool>();
  // A path that is not a string stays empty and so means cancel.
  if (line.contains("path") && line["path"].is_string()) a.path = line["path"].get<std::string>();
  return a;
}

}  // namespace platform::headless
