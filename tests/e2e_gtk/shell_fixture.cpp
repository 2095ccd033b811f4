/*
 * Gives each end-to-end test a desktop, a temporary folder and a shell process whose environment
 * points into that folder. SetUp checks the tools, makes the folder and starts the desktop; a test
 * then starts the shell with a scripted host, and both ways of doing so end in launch(). The
 * waiting helpers poll the desktop for the shell's windows, while others read the files that the
 * shell and its helpers leave in the folder. TearDown ends the processes before it removes the
 * folder.
 */
#include "tests/e2e_gtk/shell_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/processes.h"
#include "tests/support/test_files.h"

namespace e2e_gtk {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void write_file(const std::string& path, const std::string& text, bool executable = false) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of this statement. A script must be closed before it is
  // run, as Linux refuses to execute a file that is open for writing.
  std::ofstream(path, std::ios::binary) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

}  // namespace

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". `part` must not be empty,
// since the search moves on by its length.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry is passed over; joined with the name it would give "/program", a file in
    // the root folder.
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The body fills the view with one colour, which tests look for in screenshots. `script` is
// inserted as it is, so it must not contain a closing script tag.
std::string host_page(const std::string& script) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>host</title></head>"
         "<body style=\"margin:0;height:100vh;background:#1e6b3a\">" +
         (script.empty() ? std::string() : "<script>" + script + "</script>") + "</body></html>";
}

// The skips come before anything is created, so a skipped test leaves nothing to clean up. The
// desktop starts after the "run" folder exists, because an override may need it.
void ShellOnDesktop::SetUp() {
  const char* dir = std::getenv("BROVANITE_BUILD_DIR");
  if (!dir) GTEST_SKIP() << "BROVANITE_BUILD_DIR is not set (run through ctest)";
  build_dir = dir;
  if (!fs::exists(build_dir + "/brovanite") || !fs::exists(build_dir + "/brovanite-test-host")) {
    GTEST_SKIP() << "build/brovanite or build/brovanite-test-host is not built";
  }
  for (const char* tool :
       {"Xvfb", "openbox", "wmctrl", "xdotool", "xwininfo", "xclip", "import", "convert"}) {
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
  }
  std::string pattern = (fs::temp_directory_path() / "brovanite-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place. `folder` is set after it succeeds, so TearDown cannot
  // remove a path that was not made here.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  folder = pattern;
  fs::create_directories(folder + "/run");
  ::chmod((folder + "/run").c_str(), 0700);
  std::string why_not;
  desktop = start_desktop(why_not);
  ASSERT_NE(desktop, nullptr) << why_not;

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Kept in the build folder, outside `folder`, so that screenshots outlive TearDown; those of an
  // earlier run are removed first. The path holds the test's name without its suite, so names
  // should differ between suites.
  artifacts = build_dir + "/artifacts/e2e_gtk/" + info->name();
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);

  // The system's handler for web addresses, as GIO finds it: a recorder of what it was asked to open.
  write_file(folder + "/record-url.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + folder + "/opened.txt'\n",
             true);
  write_file(
      folder + "/share/applications/recorder.desktop",
      "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + folder +
          "/record-url.sh %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
  // The name given here must be that of the desktop file written above. launch() makes both
  // findable by setting XDG_CONFIG_HOME and XDG_DATA_HOME to these folders.
  write_file(
      folder + "/config/mimeapps.list",
      "[Default "
      "Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n");
}

std::unique_ptr<Desktop> ShellOnDesktop::start_desktop(std::string& why_not) {
  return Desktop::start(why_not);
}

// Also runs after a skip or a failed set-up, so the shell, the desktop and the folder may each be
// unset.
void ShellOnDesktop::TearDown() {
  if (shell && shell->running()) {
    shell->signal(SIGKILL);
    (void)shell->wait_exit(10s);
  }
  for (pid_t child : shell_children()) ::kill(child, SIGKILL);
  shell.reset();
  // The desktop goes after its client, the shell, and the folder last, since both have files in
  // it.
  desktop.reset();
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

// Each step becomes one line for the test host: "err Error: port in use" and "exit 3" are passed
// as two lines. With `gated`, a wrapper holds the host back until release_host() makes the gate
// file.
void ShellOnDesktop::start_shell(const std::vector<std::string>& steps, bool gated) {
  std::string host = build_dir + "/brovanite-test-host";
  if (gated) {
    std::string wrapper = folder + "/gated-host.sh";
    // exec lets the host take over the wrapper's process, so it stays the shell's direct child
    // under the same pid.
    write_file(wrapper,
               "#!/bin/sh\nwhile [ ! -e '" + gate_file() + "' ]; do sleep 0.05; done\nexec '" + host + "'\n",
               true);
    host = wrapper;
  }
  std::string script;
  for (const auto& s : steps) script += s + "\n";
  launch(host, script);
}

void ShellOnDesktop::start_shell_with_host_script(const std::string& script) {
  std::string host = folder + "/host.sh";
  write_file(host, script, true);
  // No steps are passed, as the script itself plays the host.
  launch(host, "");
}

void ShellOnDesktop::launch(const std::string& host, const std::string& steps) {
  Env env = {
      {"DISPLAY", desktop->display()},
      {"BROVANITE_DEV_ROOT", folder + "/root"},
      {"BROVANITE_HOST_BIN", host},
      {"BROVANITE_TEST_HOST_STEPS", steps},
      {"BROVANITE_DATA_DIR", folder + "/data"},
      {"BROVANITE_NO_SINGLE_INSTANCE", "1"},
      {"BROVANITE_HIDDEN", ""},
      {"HOME", folder + "/home"},
      {"XDG_CONFIG_HOME", folder + "/config"},
      {"XDG_DATA_HOME", folder + "/share"},
      {"XDG_CACHE_HOME", folder + "/cache"},
      {"XDG_RUNTIME_DIR", folder + "/run"},
      // No session bus: nothing of the test outlives it, and notifications simply fail.
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "/no-bus"},
      {"NO_AT_BRIDGE", "1"},
      {"WAYLAND_DISPLAY", desktop->wayland_display()},
  };
  // A test's own value replaces the default in place, so a name is not listed twice: {"DISPLAY",
  // ""} empties the entry set above. Changes to `extra_env` after this point do not reach the
  // shell.
  for (const auto& [name, value] : extra_env) {
    auto same = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
    if (same != env.end()) {
      same->second = value;
    } else {
      env.emplace_back(name, value);
    }
  }
  shell = Process::start(program.empty() ? build_dir + "/brovanite" : program, {}, env);
  ASSERT_NE(shell, nullptr);
}

void ShellOnDesktop::release_host() { write_file(gate_file(), ""); }

// Waits for exactly `count` windows. On a timeout it records a failure and returns the last list
// seen, so a caller must check the size before it takes an element.
std::vector<WindowInfo> ShellOnDesktop::wait_for_windows(std::size_t count) {
  std::vector<WindowInfo> list;
  bool ok = eventually([&] {
    list = desktop->windows_of(shell->pid());
    return list.size() == count;
  });
  EXPECT_TRUE(ok) << "expected " << count << " windows, the shell shows " << list.size() << "; its errors:\n"
                  << shell->err();
  return list;
}

// The list is read afresh at each try, since titles change as windows open and close. A timeout
// records a failure and returns a default WindowInfo, and the test goes on.
WindowInfo ShellOnDesktop::window_titled(const std::string& title) {
  WindowInfo found;
  bool ok = eventually([&] {
    for (const auto& w : desktop->windows_of(shell->pid())) {
      if (w.title == title) {
        found = w;
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(ok) << "no window titled " << title;
  return found;
}

Geometry ShellOnDesktop::page_area(const WindowInfo& w) { return desktop->geometry(w); }

Screenshot ShellOnDesktop::screenshot(const std::string& name) {
  return desktop->screenshot(artifacts + "/" + name + ".png");
}

platform::Json ShellOnDesktop::saved_windows() {
  auto parsed = platform::json_parse(file("data/windows.json"));
  // Text that does not parse gives a default Json instead of a failure, so callers can poll before
  // the file is complete.
  return parsed ? *parsed : platform::Json();
}

// Labels come in the file's order, so comparing them with a list checks the order too. Records
// without a text label are left out.
std::vector<std::string> ShellOnDesktop::saved_labels() {
  std::vector<std::string> labels;
  auto saved = saved_windows();
  if (!saved.is_object() || !saved.contains("windows") || !saved["windows"].is_array()) return labels;
  for (const auto& w : saved["windows"]) {
    if (w.is_object() && w.contains("label") && w["label"].is_string()) labels.push_back(w["label"]);
  }
  return labels;
}

std::string ShellOnDesktop::file(const std::string& name) {
  return testing_support::read_file(folder + "/" + name);
}

std::vector<pid_t> ShellOnDesktop::shell_children(const std::string& name_prefix) {
  std::vector<pid_t> children;
  if (!shell) return children;
  for (const auto& p : testing_support::list_processes()) {
    // A zombie has ended and waits to be reaped, so it does not count as a child. An empty prefix
    // matches every name.
    if (p.parent == shell->pid() && p.state != 'Z' && p.name.starts_with(name_prefix))
      children.push_back(p.pid);
  }
  return children;
}

}  // namespace e2e_gtk
