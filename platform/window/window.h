// Windows of the application, each holding one web view: building one from its description
// (platform/app/window_types.h), finding its handle by label, its queries and commands, its event
// handler, and the monitor list.
//
// Queries answer a value or an error; from a thread other than the main thread they wait for the
// main thread's answer. Commands run in place on the main thread and are queued from elsewhere;
// closing is always queued. A close made by the program raises the same close request as the
// user's close, and the window's event handler may refuse it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"
#include "platform/app/window_types.h"
#include "platform/base/result.h"

namespace platform {

/// Creates the window and its web view on the main thread (waits when called elsewhere).
/// Fails when a window with the label exists or the backend cannot build it.
Result<Window> build_webview_window(const AppHandle& app, WindowDesc desc);

std::optional<Window> webview_window_by_label(const AppHandle& app, std::string_view label);
/// Every open window, in order of creation.
std::vector<Window> webview_windows(const AppHandle& app);

Result<bool> window_is_focused(const Window& w);
/// The window system's shown state: a minimised window that is not hidden counts as visible.
Result<bool> window_is_visible(const Window& w);
Result<bool> window_is_minimized(const Window& w);
Result<bool> window_is_fullscreen(const Window& w);
Result<double> window_scale_factor(const Window& w);
Result<PhysicalPosition> window_outer_position(const Window& w);
Result<PhysicalSize> window_inner_size(const Window& w);

Status window_set_title(const Window& w, std::string title);
Status window_unminimize(const Window& w);
Status window_show(const Window& w);
Status window_set_focus(const Window& w);
Status window_hide(const Window& w);
/// Queues a close request for the window (always queued, also on the main thread).
Status window_close(const Window& w);
Status webview_navigate(const Window& w, std::string url);
Status webview_eval(const Window& w, std::string script);

/// Queues `step` to run on the main thread with the window's platform web view.
Status with_platform_webview(const Window& w, std::function<void(PlatformWebview)> step);

// ---- window events ------------------------------------------------------------------------------

/// Registers the window's one event handler (replacing any earlier one); queued for the main thread.
Status window_listen(const Window& w, WindowEventHandler handler);
/// Replaces the window's page-load handler (the one its description gave, if any); queued for the
/// main thread, run in place on it.
Status window_on_page_load(const Window& w, PageLoadHandler handler);

// ---- monitors -------------------------------------------------------------------------------------

/// The monitors in the system's order (a main-thread query).
Result<std::vector<Monitor>> available_monitors(const AppHandle& app);

}  // namespace platform
