// The per-window event handler: moves and resizes update the window's saved bounds in memory, a
// gain of focus records the last focused label, and a close request is settled by the close rules:
// "main" is hidden instead of closed while another window is shown, another window's record is
// dropped when it closes, and closing the last shown window while two or more records exist ends
// the application with every record kept. Once the application is exiting, closes pass untouched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace brovanite {

/// The first label, in order, whose window exists and answers visible (a minimised window counts;
/// a failed query does not).
std::optional<std::string> first_visible(const platform::AppHandle& app,
                                         const std::vector<std::string>& labels);

/// The label, or "main" when there is none.
std::string label_or_main(const std::optional<std::string>& label);

/// Runs on the main thread for each event of the window labelled `label`. A close request is
/// refused by calling `event.prevent_close()`.
void handle_window_event(const platform::AppHandle& app, const platform::Window& window,
                         const std::string& label, platform::WindowEvent& event);

}  // namespace brovanite
