/*
 * Offers window operations on a Window handle, which holds the app, a label and an id but does not
 * keep the window alive. Work that touches the backend is handed to the main thread, and since a
 * window can vanish before that work runs, its existence is checked there again, right before use.
 * Getters go through query, which returns the backend's answer, and most setters go through
 * command, whose result depends on the calling thread. Closing and native web-view access are
 * posted for later, with a check both before posting and in the step.
 */
#include "platform/window/window.h"

#include "platform/app/backend.h"
#include "platform/app/window_table.h"

namespace platform {
namespace {

Status window_gone(const Window& w) { return fail("window '" + w.label + "' not found"); }

// The id decides whether a window still exists; the label only appears in the error text.
bool exists(const Window& w) { return has_window_entry(w.app, w.id); }

/// A query answered by the backend on the main thread; a window that is gone is an error.
template <class T, class F>
Result<T> query(const Window& w, F&& f) {
  // The step owns a copy of the handle, so it does not depend on the caller's reference.
  Window copy = w;
  return main_thread_query<T>(w.app, [copy, f = std::forward<F>(f)]() -> Result<T> {
    if (!exists(copy)) return std::unexpected(window_gone(copy).error());
    return f(app_backend(copy.app), copy.id);
  });
}

/// A command: in place on the main thread, queued from elsewhere.
template <class F>
Status command(const Window& w, F&& f) {
  Window copy = w;
  // A queued step cannot report back, so a caller on another thread learns here, and only here,
  // that the window is already gone.
  if (!on_main_thread(w.app)) {
    if (!exists(copy)) return window_gone(copy);
  }
  // Starts as success, which is also what a caller on another thread gets once the step is queued.
  Status result;
  // `result` is captured by reference but written only when the step runs in place, while this
  // frame still exists. A queued step may run after the return and must not touch it. `on_main` is
  // therefore settled at the call; asked inside the step, the answer would be true for queued
  // steps as well.
  auto st =
      send_to_event_loop(w.app, [copy, f = std::forward<F>(f), &result, on_main = on_main_thread(w.app)] {
        Status r = exists(copy) ? f(app_backend(copy.app), copy.id) : window_gone(copy);
        if (on_main) result = r;
      });
  // Tells a step that could not be handed over from one that ran and failed.
  if (!st) return st;
  return result;
}

}  // namespace

Result<Window> build_webview_window(const AppHandle& app, WindowDesc desc) {
  return main_thread_query<Window>(app, [app, desc = std::move(desc)]() mutable -> Result<Window> {
    // The table entry comes first because it supplies the id that the backend creates the window
    // under. If creation fails, the entry is removed again, so no handle can be found for a window
    // that never came to be.
    auto id =
        add_window_entry(app, WindowEntry{desc.label, 0, nullptr, desc.on_new_window, desc.on_page_load});
    if (!id) return std::unexpected(id.error());
    if (auto st = app_backend(app).create_window(*id, desc, app_window_icon(app)); !st) {
      remove_window_entry(app, *id);
      return std::unexpected(st.error());
    }
    return Window{app, desc.label, *id};
  });
}

std::optional<Window> webview_window_by_label(const AppHandle& app, std::string_view label) {
  return find_window_entry(app, label);
}

// The list is a snapshot; a window in it may be gone by the time its handle is used.
std::vector<Window> webview_windows(const AppHandle& app) { return window_entries(app); }

Result<bool> window_is_focused(const Window& w) {
  return query<bool>(w, [](Backend& b, std::uint64_t id) { return b.is_focused(id); });
}
Result<bool> window_is_visible(const Window& w) {
  return query<bool>(w, [](Backend& b, std::uint64_t id) { return b.is_visible(id); });
}
Result<bool> window_is_minimized(const Window& w) {
  return query<bool>(w, [](Backend& b, std::uint64_t id) { return b.is_minimized(id); });
}
Result<bool> window_is_fullscreen(const Window& w) {
  return query<bool>(w, [](Backend& b, std::uint64_t id) { return b.is_fullscreen(id); });
}
Result<double> window_scale_factor(const Window& w) {
  return query<double>(w, [](Backend& b, std::uint64_t id) { return b.scale_factor(id); });
}
Result<PhysicalPosition> window_outer_position(const Window& w) {
  return query<PhysicalPosition>(w, [](Backend& b, std::uint64_t id) { return b.outer_position(id); });
}
Result<PhysicalSize> window_inner_size(const Window& w) {
  return query<PhysicalSize>(w, [](Backend& b, std::uint64_t id) { return b.inner_size(id); });
}

// The text is moved into the step because the step can outlive this call. From another thread,
// success means that the change was queued, not that the backend accepted it.
Status window_set_title(const Window& w, std::string title) {
  return command(w,
                 [title = std::move(title)](Backend& b, std::uint64_t id) { return b.set_title(id, title); });
}
Status window_unminimize(const Window& w) {
  return command(w, [](Backend& b, std::uint64_t id) { return b.unminimize(id); });
}
Status window_show(const Window& w) {
  return command(w, [](Backend& b, std::uint64_t id) { return b.show(id); });
}
Status window_set_focus(const Window& w) {
  return command(w, [](Backend& b, std::uint64_t id) { return b.focus(id); });
}
Status window_hide(const Window& w) {
  return command(w, [](Backend& b, std::uint64_t id) { return b.hide(id); });
}
Status webview_navigate(const Window& w, std::string url) {
  return command(w, [url = std::move(url)](Backend& b, std::uint64_t id) { return b.navigate(id, url); });
}
Status webview_eval(const Window& w, std::string script) {
  return command(w,
                 [script = std::move(script)](Backend& b, std::uint64_t id) { return b.eval(id, script); });
}

Status window_close(const Window& w) {
  if (!exists(w)) return window_gone(w);
  Window copy = w;
  // Uses post_later even on the main thread, where command would act in place. The window is
  // checked again in the step, since an earlier queued step may have removed it.
  return post_later(w.app, [copy] {
    if (exists(copy)) app_backend(copy.app).request_close(copy.id);
  });
}

Status with_platform_webview(const Window& w, std::function<void(PlatformWebview)> step) {
  if (!exists(w)) return window_gone(w);
  Window copy = w;
  // Success means only that the step was posted. The native web view is fetched inside it, so no
  // pointer is held while it waits.
  return post_later(w.app, [copy, step = std::move(step)] {
    if (!exists(copy)) return;  // the step is dropped; its answer channel closes unanswered
    step(PlatformWebview{app_backend(copy.app).native_webview(copy.id)});
  });
}

Status window_listen(const Window& w, WindowEventHandler handler) {
  Window copy = w;
  // The lambda is mutable so that the handler can be moved out instead of copied; it is therefore
  // good for one run. The returned status covers the handing over, not whether the window was
  // still there.
  return send_to_event_loop(w.app, [copy, handler = std::move(handler)]() mutable {
    set_window_event_handler(copy.app, copy.id, std::move(handler));
  });
}

Status window_on_page_load(const Window& w, PageLoadHandler handler) {
  Window copy = w;
  // As in window_listen, the handler is moved out on the single run, and no existence check is
  // made here.
  return send_to_event_loop(w.app, [copy, handler = std::move(handler)]() mutable {
    set_window_page_load_handler(copy.app, copy.id, std::move(handler));
  });
}

Result<std::vector<Monitor>> available_monitors(const AppHandle& app) {
  // Monitors belong to the app and not to a window, so this bypasses query and its existence
  // check.
  return main_thread_query<std::vector<Monitor>>(
      app, [app]() -> Result<std::vector<Monitor>> { return app_backend(app).monitors(); });
}

}  // namespace platform
