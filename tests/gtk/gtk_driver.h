// Drives the GTK backend under a real display (Xvfb in CI) through a recording `BackendSink`: the
// backend's loop runs on the test's main thread, the test body on a thread of its own, which hands
// work to the loop with `on_main` and waits for what the sink records with `wait_until`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/backend.h"

namespace gtk_test {

using namespace std::chrono_literals;

/// Every wait is bounded by this; a healthy run needs a small part of it.
inline constexpr auto kPatience = 40s;

struct WindowEventRecord {
  std::uint64_t id;
  platform::WindowEvent event;
};
struct PageLoadRecord {
  std::uint64_t id;
  platform::PageLoadEvent event;
};

/// Polls `condition` until it holds, within `kPatience`.
inline bool eventually_true(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class RecordingSink : public platform::BackendSink {
 public:
  // ---- what the test sets (before the loop runs, or under `mu`) ----
  bool allow_close = true;
  platform::PermissionDecision permission_answer = platform::PermissionDecision::Default;
  std::map<std::string, platform::PageResponse> pages;  // path -> response; others: 404
  /// Commands that `invoke` refuses, with the refusal's text. "test|echo" answers {"echo": args};
  /// every other command answers null.
  std::map<std::string, std::string> refusals;

  // ---- what the sink records ----
  std::vector<WindowEventRecord> events;
  std::vector<PageLoadRecord> loads;
  std::vector<std::uint64_t> close_requests;
  std::vector<std::string> new_windows;
  std::vector<platform::PermissionKind> permissions;
  std::vector<std::string> served;
  std::vector<platform::PageCall> calls;
  int exit_requests = 0;

  mutable std::mutex mu;

  /// Waits until `condition` (called under `mu`) holds; false after `kPatience`.
  bool wait_until(const std::function<bool()>& condition) {
    std::unique_lock lock(mu);
    return cv_.wait_for(lock, kPatience, condition);
  }
  std::optional<platform::PageCall> call_named(const std::string& command) const {
    for (const auto& c : calls) {
      if (c.command == command) return c;
    }
    return std::nullopt;
  }
  bool has_call(const std::string& command) const { return call_named(command).has_value(); }
  bool load_finished(std::uint64_t id, const std::string& url) const {
    for (const auto& l : loads) {
      if (l.id == id && l.event.kind == platform::PageLoadKind::Finished && l.event.url == url) return true;
    }
    return false;
  }
  bool has_event(std::uint64_t id, platform::WindowEventKind kind) const {
    for (const auto& e : events) {
      if (e.id == id && e.event.kind == kind) return true;
    }
    return false;
  }

  void window_event(std::uint64_t id, platform::WindowEvent event) override {
    record([&] { events.push_back({id, event}); });
  }
  bool close_requested(std::uint64_t id) override {
    std::lock_guard lock(mu);
    close_requests.push_back(id);
    cv_.notify_all();
    return allow_close;
  }
  void page_load(std::uint64_t id, platform::PageLoadEvent event) override {
    record([&] { loads.push_back({id, event}); });
  }
  platform::NewWindowResponse new_window_requested(std::uint64_t, const std::string& url) override {
    record([&] { new_windows.push_back(url); });
    return platform::NewWindowResponse::Deny;
  }
  platform::PermissionDecision permission_requested(std::uint64_t, platform::PermissionKind kind) override {
    std::lock_guard lock(mu);
    permissions.push_back(kind);
    cv_.notify_all();
    return permission_answer;
  }
  platform::PageResponse serve_page(const std::string& path) override {
    std::lock_guard lock(mu);
    served.push_back(path);
    cv_.notify_all();
    auto it = pages.find(path);
    if (it == pages.end()) return platform::PageResponse{404, "text/plain", {}, "not found"};
    return it->second;
  }
  platform::Result<platform::Json> invoke(const platform::PageCall& call) override {
    std::lock_guard lock(mu);
    calls.push_back(call);
    cv_.notify_all();
    if (auto it = refusals.find(call.command); it != refusals.end()) return platform::fail(it->second);
    if (call.command == "test|echo") return platform::Json{{"echo", call.args}};
    return platform::Json(nullptr);
  }
  void exit_requested_by_system() override {
    record([&] { ++exit_requests; });
  }

 private:
  template <class F>
  void record(F&& f) {
    std::lock_guard lock(mu);
    f();
    cv_.notify_all();
  }
  std::condition_variable cv_;
};

class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      GTEST_SKIP() << "no display (run under xvfb-run -a)";
    }
    backend = platform::make_default_backend();
    backend->attach(&sink);
  }

  /// Runs the loop on this thread and `body` on another; the loop stops when `body` returns.
  void drive(const std::function<void()>& body) {
    std::thread worker;
    backend->run([&] {
      worker = std::thread([&] {
        body();
        (void)backend->post([this] { backend->stop(); });
      });
    });
    if (worker.joinable()) worker.join();
  }

  /// Runs `fn` on the loop's thread and answers its result.
  template <class F>
  auto on_main(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    bool posted = backend->post([promise, fn]() mutable {
      if constexpr (std::is_void_v<R>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    });
    if (!posted || future.wait_for(kPatience) != std::future_status::ready) {
      ADD_FAILURE() << "the event loop did not run a task";
      std::abort();  // a loop that runs no task cannot be driven any further
    }
    return future.get();
  }

  /// Creates a window on the loop's thread and answers whether that worked.
  platform::Status create(std::uint64_t id, platform::WindowDesc desc,
                          std::optional<platform::RgbaImage> icon = std::nullopt) {
    return on_main([this, id, desc, icon] { return backend->create_window(id, desc, icon); });
  }

  static platform::WindowDesc app_window(std::string label, std::string page = "index.html") {
    platform::WindowDesc desc;
    desc.label = std::move(label);
    desc.page = platform::WindowPage{platform::WindowPage::Kind::App, std::move(page)};
    desc.title = "Test";
    desc.inner_size = platform::LogicalSize{640, 480};
    return desc;
  }

  static platform::PageResponse html(std::string body, std::string csp = "") {
    platform::PageResponse r{200, "text/html", {}, std::move(body)};
    if (!csp.empty()) r.headers.emplace_back("Content-Security-Policy", std::move(csp));
    return r;
  }

  RecordingSink sink;
  std::shared_ptr<platform::Backend> backend;
};

}  // namespace gtk_test
