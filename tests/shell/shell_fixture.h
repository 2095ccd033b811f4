// A shell-like application on the headless backend for the component tests of the host requests,
// deep links and page policies: the records the shell registers (`Sidecar`, `PendingLinks`,
// `Windows`, the update state), its plugins, the deep-link listener of the set-up step and the main
// window. The "host" is a pipe in `Sidecar` whose other end the test reads line by line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "src/windows/registry.h"
#include "tests/support/test_app.h"

namespace shell_testing {

using namespace std::chrono_literals;

/// Generous bound for things that happen "soon" (sanitizer builds run slowly).
inline constexpr std::chrono::milliseconds kSoon = 20s;

struct ShellOptions {
  bool host_connected = true;
  bool create_main = true;
  std::vector<std::string> extra_windows{};  // recorded and opened after "main", e.g. {"w2"}
  bool register_plugins = true;              // deep link, opener and dialog
};

class ShellApp {
 public:
  explicit ShellApp(ShellOptions options = {});
  ~ShellApp();

  const platform::AppHandle& app() const { return t->app; }
  platform::headless::HeadlessBackend& backend() const { return *t->backend; }

  /// Puts a host into `Sidecar` (a pipe the test reads) / takes it out again.
  void connect_host();
  void disconnect_host();
  /// The next line the host received (without "\n"); nothing when none comes within `limit`.
  std::optional<std::string> host_line(std::chrono::milliseconds limit = kSoon);
  /// Every line the host has received that is already there, without waiting.
  std::vector<std::string> host_lines_now();

  std::vector<std::string> pending_links();
  /// Waits until every deep link handed over so far has been sent or queued, and the main-thread
  /// tasks that sets off have run.
  void settle_links();
  void set_host_url(std::string url);
  /// Trace events of kind `ev` (for every label, in order).
  std::vector<platform::Json> events(const std::string& ev);
  std::string dir() const { return dir_; }

  std::shared_ptr<brovanite::Windows> registry;
  std::unique_ptr<testing_support::TestApp> t;

 private:
  std::string dir_;
  int host_read_ = -1;
  std::string buffer_;
};

/// Sets or unsets one environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// A fresh folder under the temporary folder, removed by the caller.
std::string make_temp_dir();
void remove_tree(const std::string& path);

}  // namespace shell_testing
