// What a user (or the window system) does to the headless windows, as the control file and the
// in-process test API both describe it; the backend applies either through one `apply`.
//
// Control-file lines are JSON objects: {"do": "close" | "move" | "resize" | "focus" | "blur" |
// "minimize" | "restore" | "fullscreen" | "save-answer", "label": ..., and per action "x"/"y",
// "w"/"h", "on" (a boolean) or "path" (a string; absent: cancel)}. A missing number counts as 0.
#pragma once

#include <optional>
#include <string>

#include "platform/base/json.h"

namespace platform::headless {

enum class ActionKind { Close, Move, Resize, Focus, Blur, Minimize, Restore, Fullscreen, Scale, SaveAnswer };

struct Action {
  ActionKind kind = ActionKind::Close;
  std::string label;
  double x = 0, y = 0;              // Move
  double w = 0, h = 0;              // Resize
  bool on = false;                  // Fullscreen
  double scale = 1;                 // Scale (test API only)
  std::optional<std::string> path;  // SaveAnswer: the chosen path, or nothing for cancel
};

/// The action one control-file line asks for; nothing for a line that is not an object or names
/// no known action.
std::optional<Action> parse_control_line(const Json& line);

}  // namespace platform::headless
