/*
 * Builds window descriptions, decides where each window goes and turns the description into a live
 * window. `create_main_window` and `open_window` both start from `window_builder`, choose the page
 * and visibility, and end in `place_build_and_watch`, which places, builds and attaches the
 * handler in one main-thread step. The registry's lock is held only long enough to copy the host's
 * address or the saved bounds, and is released before any window work.
 */
#include "src/windows/creation.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/base/env.h"
#include "platform/base/url.h"
#include "src/windows/events.h"
#include "src/windows/geometry.h"
#include "src/windows/page_policy.h"

namespace brovanite {

std::string window_url(std::string_view host_url, std::string_view label,
                       const std::optional<std::string>& space) {
  std::string url(host_url);
  // An address that already ends in "?k=1" goes on with "&window=w2"; one without a query goes on
  // with "?window=w2".
  url += host_url.find('?') != std::string_view::npos ? '&' : '?';
  url += "window=";
  url += label;
  // A space that fails the rule is left out without an error, so the address then names only the
  // window.
  if (space && is_space_id(*space)) {
    url += "&space=";
    url += *space;
  }
  return url;
}

platform::WindowDesc window_builder(const platform::AppHandle& app, std::string label,
                                    platform::WindowPage page) {
  platform::WindowDesc desc;
  desc.label = std::move(label);
  desc.page = std::move(page);
  // The handle is captured by value because the handler stays with the description and runs after
  // this function has returned.
  desc.on_new_window = [app](const platform::Url& requested) { return on_new_window(app, requested); };
  desc.title = "Brovanite";
  desc.min_inner_size = platform::LogicalSize{kMinInnerWidth, kMinInnerHeight};
  return desc;
}

static double at_least(double value, double minimum) {
  // NaN compares false with everything, so without its own test it would be returned as the size.
  return std::isnan(value) || value < minimum ? minimum : value;
}

/// A restored size: at least the minimum, and at most what the monitors span (so never more than
/// the window system can make), though never below the minimum.
static double restored_size(double saved, double minimum, double span) {
  // The outer `max` comes last so that the minimum wins over a small span: a saved width of 3000
  // gives 1920 on a span of 1920, but 1080 on a span of 800.
  return std::max(std::min({at_least(saved, minimum), span, kMaxWindowSystemSize}), minimum);
}

void place_window(const platform::AppHandle& app, platform::WindowDesc& desc,
                  const std::optional<Bounds>& bounds) {
  const std::vector<MonitorRect> monitors = bounds ? monitor_rects(app) : std::vector<MonitorRect>{};
  // If the monitors cannot be listed, the list is empty, `on_screen` is false and the saved bounds
  // give way to the default.
  if (bounds && on_screen(bounds->x, bounds->y, monitors)) {
    const MonitorRect span = monitors_span(monitors);
    desc.position = platform::LogicalPosition{bounds->x, bounds->y};
    desc.inner_size = platform::LogicalSize{restored_size(bounds->w, kMinInnerWidth, span.w),
                                            restored_size(bounds->h, kMinInnerHeight, span.h)};
    desc.centred = false;
  } else {
    desc.position.reset();
    desc.inner_size = platform::LogicalSize{kDefaultInnerWidth, kDefaultInnerHeight};
    desc.centred = true;
  }
}

/// Placement, creation and the event handler in one main-thread step: the window is placed on the
/// monitors as they are when it is made, and a close that comes as soon as the window exists
/// already finds its handler and goes through the close rules.
static platform::Result<platform::Window> place_build_and_watch(const platform::AppHandle& app,
                                                                platform::WindowDesc desc,
                                                                const std::optional<Bounds>& bounds) {
  return platform::main_thread_query<platform::Window>(app, [&]() -> platform::Result<platform::Window> {
    place_window(app, desc, bounds);
    // `desc` is moved away here, so the placement has to come first.
    auto window = platform::build_webview_window(app, std::move(desc));
    if (window) watch_window(app, *window);
    return window;
  });
}

platform::Status open_window(const platform::AppHandle& app, const std::string& label,
                             const std::optional<std::string>& space, const std::optional<Bounds>& bounds) {
  // The address is copied out so that the lock is free during the build: the build waits for the
  // main thread, where the event handlers take this same lock, and holding it could block both.
  std::optional<std::string> host_url;
  {
    Windows& registry = state_windows(app);
    std::lock_guard lock(registry.mutex);
    host_url = registry.host_url;
  }
  if (!host_url) return platform::fail(kStillStartingText);
  std::string address = window_url(*host_url, label, space);
  auto url = platform::url_parse(address);
  if (!url) return std::unexpected(url.error());
  platform::WindowDesc desc =
      window_builder(app, label, platform::WindowPage{platform::WindowPage::Kind::External, url->href()});
  desc.visible = !platform::env_switch("BROVANITE_HIDDEN");
  auto window = place_build_and_watch(app, std::move(desc), bounds);
  if (!window) return std::unexpected(window.error());
  return {};
}

void watch_window(const platform::AppHandle& app, const platform::Window& window) {
  // The handler keeps its own copies, since it runs long after these references have ended.
  std::string label = window.label;
  (void)platform::window_listen(window, [app, window, label](platform::WindowEvent& event) {
    handle_window_event(app, window, label, event);
  });
}

platform::Result<platform::Window> create_main_window(const platform::AppHandle& app) {
  platform::WindowDesc desc =
      window_builder(app, "main", platform::WindowPage{platform::WindowPage::Kind::App, "index.html"});
  desc.visible = !platform::env_switch("BROVANITE_HIDDEN");
  std::optional<Bounds> bounds;
  {
    Windows& registry = state_windows(app);
    std::lock_guard lock(registry.mutex);
    // The first record is treated as that of "main"; `reopen_windows` likewise opens only the
    // records after it. With no records the bounds stay empty and the default placement applies.
    if (!registry.wins.empty()) bounds = registry.wins.front().bounds;
  }
  return place_build_and_watch(app, std::move(desc), bounds);
}

}  // namespace brovanite
