// build/brovanite on a desktop of its own, with the scriptable test host as its host program and a
// loopback web server as the host's web service. Each test gets its own display, window manager,
// data folder and home, so the tests can run side by side. Screenshots are kept in the build
// folder (artifacts/e2e_gtk/).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "tests/e2e_gtk/desktop.h"
#include "tests/e2e_gtk/page_server.h"

namespace e2e_gtk {

class ShellOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// The desktop the test runs on: Xvfb with openbox unless a fixture says otherwise.
  virtual std::unique_ptr<Desktop> start_desktop(std::string& why_not);

  /// Starts the shell with a host that plays `steps`. With `gated`, the host program starts only
  /// once `release_host` is called, so the loading page can be looked at first.
  void start_shell(const std::vector<std::string>& steps, bool gated = false);
  /// Starts the shell with `script` (a POSIX shell script) as its host program.
  void start_shell_with_host_script(const std::string& script);
  void release_host();
  /// The path of the file whose existence releases a waiting host.
  std::string gate_file() const { return folder + "/go"; }

  /// Waits until the shell shows exactly `count` windows; answers them.
  std::vector<WindowInfo> wait_for_windows(std::size_t count);
  WindowInfo window_titled(const std::string& title);
  /// The client area of the one window shown.
  Geometry page_area(const WindowInfo& w);
  Screenshot screenshot(const std::string& name);

  /// The labels of the saved window file's records, in order (empty when there is no file).
  std::vector<std::string> saved_labels();
  platform::Json saved_windows();
  std::string file(const std::string& name);

  /// The running processes whose parent is the shell, with names that start with `name_prefix`
  /// (the host: "brovanite-test"; the web views' processes: "WebKit").
  std::vector<pid_t> shell_children(const std::string& name_prefix = "");

  void launch(const std::string& host, const std::string& steps);

  /// The program started as the shell (empty: build/brovanite), and variables that replace or add
  /// to the shell's environment.
  std::string program;
  Env extra_env;

  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<Process> shell;
  std::string folder;     // this test's files
  std::string artifacts;  // screenshots kept after the test
  std::string build_dir;
};

/// `text` without the line breaks and blanks at its end.
std::string trimmed(std::string text);
/// How many times `part` occurs in `text`, without overlaps.
std::size_t count_of(const std::string& text, const std::string& part);

/// Whether `program` is found in PATH.
bool on_path(const std::string& program);

/// A host page: one colour over the whole window, easy to find in a screenshot.
inline constexpr std::uint32_t kHostColour = 0x1E6B3A;
std::string host_page(const std::string& script = "");

}  // namespace e2e_gtk
