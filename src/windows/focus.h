// Which window a request from outside acts on, and bringing a window forward.
#pragma once

#include <optional>
#include <string>

#include "platform/window/window.h"

namespace brovanite {

/// The first recorded window, in record order, that has the focus; else the window of the last
/// focused label; else "main", which may be absent. Windows without a record are never chosen.
std::optional<platform::Window> front_window(const platform::AppHandle& app);

/// Unminimises, shows and focuses the window labelled `label` (each step's failure ignored);
/// false when no window has that label.
bool focus_window(const platform::AppHandle& app, const std::string& label);

/// Focuses `label`, or "main" when no window has it. Meant to run on the main thread.
void focus_label_or_main(const platform::AppHandle& app, const std::string& label);

}  // namespace brovanite
