// build/brovanite where the desktop session acts on it: a web process that dies, a reload of the
// start-failure page, the save dialog's place among the windows, and a Wayland session (headless
// weston) with and without XWayland beside it.
#include <signal.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e_gtk/shell_fixture.h"

namespace e2e_gtk {
namespace {

using namespace std::chrono_literals;

// Two kinds of request tell the stages of a load apart: "/?window=main" when the page is fetched,
// "/ping" when its script runs. Each must go from one to two after the kill, and the colour must
// come back.
TEST_F(ShellOnDesktop, AKilledWebProcessGivesTheWindowItsPageAgain) {
  // The page turns the host's colour only once its request to the host has been answered.
  auto server = PageServer::start(
      "<!DOCTYPE html><html><body style=\"margin:0;height:100vh\"><script>"
      "fetch('/ping').then(r => r.text()).then(() => { document.body.style.background = '#1e6b3a'; });"
      "</script></body></html>");
  ASSERT_NE(server, nullptr);
  start_shell({"ready " + server->url()});
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  Geometry area = page_area(windows[0]);
  // The colour follows the answer to "/ping", so once it shows, the first ping is already recorded
  // and a count of two later on can come only from a new load.
  ASSERT_TRUE(eventually([&] { return share_of_colour(screenshot("before"), area, kHostColour) > 0.95; }));
  auto loads_of_main = [&] {
    auto targets = server->targets();
    return std::count(targets.begin(), targets.end(), "/?window=main");
  };
  ASSERT_EQ(loads_of_main(), 1);
  std::vector<pid_t> web = shell_children("WebKitWeb");
  // With an empty list the loop below would kill nothing, and the test would fail later for a
  // reason hard to see.
  ASSERT_FALSE(web.empty());
  for (pid_t pid : web) ::kill(pid, SIGKILL);

  // A part of the message is enough to go on; the full line, and that it was written once, is
  // checked after the reload.
  EXPECT_TRUE(
      eventually([&] { return shell->err().find("the web view of window main") != std::string::npos; }, 5s))
      << shell->err();
  ASSERT_TRUE(eventually([&] { return loads_of_main() == 2; })) << shell->err();
  ASSERT_TRUE(eventually([&] {
    auto now = server->targets();
    return std::count(now.begin(), now.end(), "/ping") == 2;
  }));
  EXPECT_TRUE(eventually([&] { return share_of_colour(screenshot("after"), area, kHostColour) > 0.95; }));
  EXPECT_EQ(count_of(shell->err(), "the web view of window main crashed; loading its page again\n"), 1u)
      << shell->err();
  EXPECT_TRUE(shell->running());
}

// Follows the failure text through three loads of the page: the first one, a reload from the
// context menu and the load by a new web process. The load trace ties each reading of the text to
// a load, so that text left from an earlier load cannot pass for the new one.
TEST_F(ShellOnDesktop, NoLoadOfTheFailurePageShowsTheStartInProgress) {
  // Set before start_shell, which builds the shell's environment from it.
  extra_env = {{"BROVANITE_GTK_LOAD_TRACE", folder + "/loads.txt"}};
  start_shell({"err Error: port in use", "exit 3"});
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  const std::string expected =
      "Brovanite could not start: the Brovanite host stopped while starting \u2014 Error: port in use";
  // Keeps the last text read, so that a timeout reports what the page did show, and returns the
  // result so that the caller can stop the test.
  auto shows_failure = [&] {
    std::string text;
    bool ok = eventually([&] {
      text = trimmed(desktop->page_text(windows[0]));
      return text == expected;
    });
    EXPECT_TRUE(ok) << "the page shows: " << text;
    return ok;
  };
  auto loads = [&] { return count_of(file("loads.txt"), "brovanite-app://localhost/index.html"); };
  ASSERT_TRUE(shows_failure());
  ASSERT_EQ(loads(), 1u);

  // Reload from the page's context menu (a click first clears the selection that reading made).
  Geometry area = page_area(windows[0]);
  // A third of the way in lies above the text in the middle: for a page of 1440 by 900 at 0,0 the
  // point is 480,300.
  std::string x = std::to_string(area.x + area.width / 3), y = std::to_string(area.y + area.height / 3);
  // The whole click sequence is repeated if the menu missed it. The inner wait gives a reload 3 s
  // to reach the trace before another try, since a second reload would take the count past 2 and
  // the comparison would not hold again.
  ASSERT_TRUE(eventually([&] {
    (void)desktop->tool("xdotool", {"mousemove", "--sync", x, y, "click", "1"});
    (void)desktop->tool("xdotool", {"click", "3"});
    (void)desktop->tool("xdotool", {"sleep", "0.5", "key", "r"});
    return eventually([&] { return loads() == 2; }, 3s);
  })) << "the context menu's Reload did not reload the page";
  ASSERT_TRUE(shows_failure());

  // A new web process loads the loading page afresh too.
  for (pid_t pid : shell_children("WebKitWeb")) ::kill(pid, SIGKILL);
  ASSERT_TRUE(eventually([&] { return loads() == 3; })) << shell->err();
  ASSERT_TRUE(shows_failure());
  EXPECT_TRUE(shell->running());
}

// Checks the dialog through the properties a window manager reads: WM_TRANSIENT_FOR must name the
// main window, and the window state must include modal.
TEST_F(ShellOnDesktop, TheSaveDialogBelongsToTheFrontWindow) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  start_shell({"ready " + server->url(), "send {\"op\":\"save\",\"id\":\"s1\",\"title\":\"Export notes\"}"});
  // The dialog may be up as soon as the main window (the window manager lists both).
  WindowInfo main = window_titled("Brovanite");
  std::string dialog;
  ASSERT_TRUE(eventually([&] {
    dialog = trimmed(desktop->tool("xdotool", {"search", "--onlyvisible", "--name", "^Export notes$"}).out);
    return !dialog.empty();
  })) << shell->err();
  // xdotool prints one id per line; the first match is used.
  dialog = dialog.substr(0, dialog.find('\n'));
  std::string transient = desktop->tool("xprop", {"-id", dialog, "WM_TRANSIENT_FOR"}).out;
  std::size_t hex = transient.find("0x");
  ASSERT_NE(hex, std::string::npos) << "the dialog is transient for no window: " << transient;
  // Compared as numbers, since the same id may be written with or without leading zeros:
  // 0x01200003 and 0x1200003 are both 18874371.
  EXPECT_EQ(std::stoul(transient.substr(hex), nullptr, 16), std::stoul(main.id, nullptr, 16));
  EXPECT_NE(desktop->tool("xprop", {"-id", dialog, "_NET_WM_STATE"}).out.find("_NET_WM_STATE_MODAL"),
            std::string::npos);
}

// ---- a Wayland session ---------------------------------------------------------------------------

class OnWeston : public ShellOnDesktop {
 protected:
  // GTEST_SKIP returns from this function, so without the tools the base set-up does not run, and
  // TearDown then finds `folder` empty and no shell or desktop.
  void SetUp() override {
    for (const char* tool : {"weston", "Xwayland"}) {
      if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    }
    ShellOnDesktop::SetUp();
  }
  // Called from the base SetUp once `folder` and its "run" folder exist; weston gets the same
  // folder that the shell later receives as XDG_RUNTIME_DIR.
  std::unique_ptr<Desktop> start_desktop(std::string& why_not) override {
    return Desktop::start_weston(folder + "/run", why_not);
  }
  /// The shell's shown X windows (weston keeps no client list for wmctrl).
  std::vector<std::string> x_windows() {
    std::istringstream ids(desktop
                               ->tool("xdotool", {"search", "--onlyvisible", "--pid",
                                                  std::to_string(shell->pid()), "--name", "^Brovanite"})
                               .out);
    // Empty output gives an empty list, so a caller can poll until the window is there.
    std::vector<std::string> list;
    for (std::string id; std::getline(ids, id);) list.push_back(id);
    return list;
  }
};

// Shared by the two tests below: the line must be absent when the shell has an X display and
// appear once when it has none.
constexpr const char* kPositionsUpToTheCompositor =
    "no X display to place windows on: on Wayland, window positions are up to the compositor\n";

TEST_F(OnWeston, WithXWaylandTheWindowsAreXWindows) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  start_shell({"ready " + server->url()});
  ASSERT_TRUE(eventually([&] { return server->was_requested("/?window=main"); })) << shell->err();
  EXPECT_TRUE(eventually([&] { return x_windows().size() == 1; })) << shell->err();
  // Looked for after the main window has loaded its page and is shown, so the absence is not
  // merely that of a shell still starting.
  EXPECT_EQ(shell->err().find(kPositionsUpToTheCompositor), std::string::npos);
}

TEST_F(OnWeston, OnWaylandAloneItRunsAndSaysWhoPlacesTheWindows) {
  // Replaces the desktop's own DISPLAY in launch(), which leaves the shell WAYLAND_DISPLAY alone
  // to connect to.
  extra_env = {{"DISPLAY", ""}};
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  start_shell({"ready " + server->url()});
  ASSERT_TRUE(eventually([&] { return server->was_requested("/?window=main"); })) << shell->err();
  EXPECT_TRUE(shell->running());
  EXPECT_EQ(count_of(shell->err(), kPositionsUpToTheCompositor), 1u) << shell->err();
  shell->signal(SIGTERM);
  auto status = shell->wait_exit(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // Read without polling: the shell has exited by now, so the file can change no more.
  EXPECT_EQ(saved_labels(), std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace e2e_gtk
