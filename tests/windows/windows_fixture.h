// A running shell-like application on the headless backend for the windows component tests: the
// registry registered with given records and a temporary data folder, and the main window created
// at set-up as the shell's set-up step creates it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "src/windows/creation.h"
#include "src/windows/registry.h"
#include "src/windows/saved_file.h"
#include "tests/support/test_app.h"
#include "tests/support/test_files.h"

namespace windows_testing {

using testing_support::read_file;

inline brovanite::Win rec(std::string label, std::string space,
                          std::optional<brovanite::Bounds> bounds = {}) {
  return brovanite::Win{std::move(label), std::move(space), "", bounds};
}

struct StartOptions {
  std::vector<brovanite::Win> records{rec("main", "")};
  std::vector<platform::Monitor> monitors{platform::Monitor{0, 0, 1920, 1080, 1}};
  bool create_main = true;
};

class WindowsApp {
 public:
  explicit WindowsApp(StartOptions options = {}) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bv-wapp-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    registry = brovanite::make_windows((dir_ / "windows.json").string(), options.records);
    platform::AppBuilder builder;
    builder.manage_shared(registry);
    bool create_main = options.create_main;
    builder.set_setup([create_main](const platform::AppHandle& app) -> platform::Status {
      if (!create_main) return {};
      auto main = brovanite::create_main_window(app);
      if (!main) return std::unexpected(main.error());
      return {};
    });
    platform::headless::HeadlessOptions headless;
    headless.monitors = options.monitors;
    t = testing_support::TestApp::start(std::move(builder), {}, headless);
  }
  ~WindowsApp() {
    // The framework empties its window table, whose handlers hold the application handle, when
    // the loop ends: a test that ends with windows open does not keep the application alive.
    t.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const platform::AppHandle& app() const { return t->app; }
  platform::headless::HeadlessBackend& backend() const { return *t->backend; }
  std::string path() const { return registry->path; }
  bool file_exists() const { return std::filesystem::exists(registry->path); }

  std::vector<brovanite::Win> wins() {
    std::lock_guard lock(registry->mutex);
    return registry->wins;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& w : wins()) out.push_back(w.label);
    return out;
  }
  std::optional<brovanite::Bounds> bounds_of(const std::string& label) {
    for (const auto& w : wins()) {
      if (w.label == label) return w.bounds;
    }
    return std::nullopt;
  }
  std::string last_focused() {
    std::lock_guard lock(registry->mutex);
    return registry->last_focused;
  }
  void set_host_url(std::string url) {
    std::lock_guard lock(registry->mutex);
    registry->host_url = std::move(url);
  }
  platform::Window window(const std::string& label) {
    auto w = platform::webview_window_by_label(app(), label);
    EXPECT_TRUE(w.has_value()) << "no window " << label;
    return w.value_or(platform::Window{});
  }
  /// The labels of the open windows, in order of creation.
  std::vector<std::string> open_labels() {
    std::vector<std::string> out;
    for (const auto& r : backend().window_records()) out.push_back(r.label);
    return out;
  }
  /// Trace events of one kind for one label.
  int count_events(const std::string& ev, const std::string& label) {
    int n = 0;
    for (const auto& line : backend().trace()) {
      if (line.value("ev", "") == ev && line.value("label", "") == label) ++n;
    }
    return n;
  }

  std::shared_ptr<brovanite::Windows> registry;
  std::unique_ptr<testing_support::TestApp> t;

 private:
  std::filesystem::path dir_;
};

/// Keeps the main thread busy in one task until released, so that tasks posted meanwhile queue
/// behind it in a known order.
class MainThreadHold {
 public:
  explicit MainThreadHold(const platform::AppHandle& app) {
    std::shared_future<void> released = released_.get_future().share();
    EXPECT_TRUE(platform::post_later(app, [released] { released.wait(); }));
  }
  ~MainThreadHold() { release(); }
  void release() {
    if (held_) released_.set_value();
    held_ = false;
  }

 private:
  std::promise<void> released_;
  bool held_ = true;
};

/// Sets or unsets one environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace windows_testing
