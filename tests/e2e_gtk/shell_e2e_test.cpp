// build/brovanite as a person uses it, on a real X display with a window manager: what the windows
// show, what the host's requests open, what the window manager's close does, and how the shell
// ends with the session (SIGTERM, the display gone).
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "tests/e2e_gtk/shell_fixture.h"

namespace e2e_gtk {
namespace {

using namespace std::chrono_literals;

/// The text sits in the middle of the page: its box's centre is near the area's centre, and it is
/// small beside the page, which is otherwise the web view's white.
void expect_centred_grey_text(const Screenshot& shot, const Geometry& area) {
  auto box = grey_text_box(shot, area);
  ASSERT_TRUE(box.has_value()) << "no grey text in the page";
  double cx = box->x + box->width / 2.0, cy = box->y + box->height / 2.0;
  EXPECT_NEAR(cx, area.x + area.width / 2.0, area.width * 0.03);
  EXPECT_NEAR(cy, area.y + area.height / 2.0, area.height * 0.03);
  EXPECT_LT(box->height, area.height / 10);
  EXPECT_GT(share_of_colour(shot, area, 0xFFFFFF), 0.97);
}

// A host that announces itself and two spaces, and asks for a window of the space "work" once the
// test releases it: after the main window has loaded the host's page, when the shell surely has
// taken the host's address. It keeps what the shell writes to it.
std::string host_opening_w2(const std::string& url, const std::string& gate, const std::string& input_file) {
  return "#!/bin/sh\n"
         "echo 'BROVANITE_READY " +
         url +
         "'\n"
         "echo 'BROVANITE_SHELL {\"op\":\"spaces\",\"spaces\":[{\"id\":\"personal\",\"name\":\"Personal\"},"
         "{\"id\":\"work\",\"name\":\"Work\"}]}'\n"
         "while [ ! -e '" +
         gate +
         "' ]; do sleep 0.05; done\n"
         "echo 'BROVANITE_SHELL {\"op\":\"open-window\",\"id\":\"r1\",\"space\":\"work\"}'\n"
         "exec cat >> '" +
         input_file + "'\n";
}

class TwoWindows : public ShellOnDesktop {
 protected:
  void open_w2(const PageServer& server) {
    start_shell_with_host_script(host_opening_w2(server.url(), gate_file(), folder + "/host-input.txt"));
    ASSERT_TRUE(eventually([&] { return server.was_requested("/?window=main"); })) << shell->err();
    release_host();
  }
};

TEST_F(ShellOnDesktop, LoadingPageThenTheHostsPage) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  start_shell({"ready " + server->url()}, /*gated=*/true);
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].title, "Brovanite");
  Geometry area = page_area(windows[0]);
  EXPECT_EQ(area.width, 1440);
  EXPECT_EQ(area.height, 900);

  Screenshot loading;
  ASSERT_TRUE(eventually([&] {
    loading = screenshot("loading-page");
    return grey_text_box(loading, area).has_value();
  })) << "the loading page never showed";
  expect_centred_grey_text(loading, area);
  EXPECT_EQ(trimmed(desktop->page_text(windows[0])), "Starting Brovanite\u2026");

  release_host();
  ASSERT_TRUE(eventually([&] { return server->was_requested("/?window=main"); })) << shell->err();
  Screenshot host;
  ASSERT_TRUE(eventually([&] {
    host = screenshot("host-page");
    return share_of_colour(host, area, kHostColour) > 0.95;
  })) << "the host's page never showed";
}

TEST_F(ShellOnDesktop, FailedStartShowsTheReasonInTheLoadingPage) {
  start_shell({"err Error: port in use", "exit 3"});
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  const std::string expected =
      "Brovanite could not start: the Brovanite host stopped while starting \u2014 Error: port in use";
  std::string text;
  ASSERT_TRUE(eventually([&] {
    text = trimmed(desktop->page_text(windows[0]));
    return text == expected;
  })) << "the page shows: "
      << text;
  // Clear the selection made to read the text, then look at the page as the user sees it.
  Geometry area = page_area(windows[0]);
  (void)desktop->tool("xdotool",
                      {"mousemove", std::to_string(area.x + 20), std::to_string(area.y + 20), "click", "1"});
  Screenshot shot;
  ASSERT_TRUE(eventually([&] {
    shot = screenshot("start-failure");
    return share_of_colour(shot, area, 0xFFFFFF) > 0.97;
  }));
  expect_centred_grey_text(shot, area);
  EXPECT_TRUE(shell->running()) << "the shell stays open to show the reason";
}

TEST_F(TwoWindows, OpenWindowRequestOpensASecondWindow) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  open_w2(*server);
  auto windows = wait_for_windows(2);
  ASSERT_EQ(windows.size(), 2u);
  window_titled("Brovanite \u2014 Personal");
  WindowInfo w2 = window_titled("Brovanite \u2014 Work");
  EXPECT_TRUE(eventually([&] { return server->was_requested("/?window=w2&space=work"); }));
  EXPECT_TRUE(server->was_requested("/?window=main"));
  EXPECT_TRUE(eventually([&] {
    return file("host-input.txt").find(R"({"opened":"w2","re":"r1"})") != std::string::npos;
  })) << file("host-input.txt");
  // The new window is cascaded from main, by 28 logical pixels.
  Geometry main_area = page_area(window_titled("Brovanite \u2014 Personal"));
  Geometry w2_area = page_area(w2);
  EXPECT_EQ(w2_area.x - main_area.x, 28);
  EXPECT_EQ(w2_area.y - main_area.y, 28);
  EXPECT_TRUE(
      eventually([&] { return share_of_colour(screenshot("two-windows"), w2_area, kHostColour) > 0.95; }));
}

TEST_F(TwoWindows, ClosingAnotherWindowDropsItsRecord) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  open_w2(*server);
  ASSERT_EQ(wait_for_windows(2).size(), 2u);
  desktop->close(window_titled("Brovanite \u2014 Work"));
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  // With one record left, its title is the plain name.
  window_titled("Brovanite");
  EXPECT_TRUE(eventually([&] { return saved_labels() == std::vector<std::string>{"main"}; }))
      << file("data/windows.json");
  EXPECT_TRUE(shell->running());
}

TEST_F(TwoWindows, ClosingMainHidesItAndClosingTheLastEndsWithEveryRecordSaved) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  open_w2(*server);
  ASSERT_EQ(wait_for_windows(2).size(), 2u);
  ASSERT_TRUE(eventually([&] { return saved_labels() == std::vector<std::string>{"main", "w2"}; }));

  desktop->close(window_titled("Brovanite \u2014 Personal"));
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].title, "Brovanite \u2014 Work");  // main is hidden, not closed
  EXPECT_TRUE(shell->running());

  desktop->close(windows[0]);
  auto status = shell->wait_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the shell did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(saved_labels(), (std::vector<std::string>{"main", "w2"})) << file("data/windows.json");
}

TEST_F(TwoWindows, AMinimisedWindowStillCountsAsShown) {
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  open_w2(*server);
  ASSERT_EQ(wait_for_windows(2).size(), 2u);
  WindowInfo w2 = window_titled("Brovanite \u2014 Work");
  (void)desktop->tool("xdotool", {"windowminimize", "--sync", w2.id});
  desktop->close(window_titled("Brovanite \u2014 Personal"));
  // main is hidden rather than closed, since w2, though minimised, is shown; nothing ends.
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].id, w2.id);
  EXPECT_TRUE(shell->running());
  EXPECT_EQ(saved_labels(), (std::vector<std::string>{"main", "w2"}));
}

TEST_F(ShellOnDesktop, WindowOpenOfAnHttpsAddressOpensNoWindow) {
  auto server = PageServer::start(host_page("window.open('https://example.com/from-page');"));
  ASSERT_NE(server, nullptr);
  start_shell({"ready " + server->url()});
  // The address went to the system's handler for web addresses...
  ASSERT_TRUE(eventually([&] {
    return file("opened.txt").find("https://example.com/from-page") != std::string::npos;
  })) << shell->err();
  // ...and the shell opened no window of its own for it.
  auto windows = wait_for_windows(1);
  EXPECT_EQ(windows.size(), 1u);
}

/// The session ends while the main window shows the host's page, after a move: the shell ends
/// normally with the moved position saved and its host stopped.
class EndOfSession : public ShellOnDesktop {
 protected:
  void move_then_end(int x, int y, const std::function<void()>& end_session) {
    auto server = PageServer::start(host_page());
    ASSERT_NE(server, nullptr);
    start_shell({"ready " + server->url()});
    auto windows = wait_for_windows(1);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(eventually([&] { return server->was_requested("/?window=main"); }));
    std::vector<pid_t> hosts;
    ASSERT_TRUE(eventually([&] {
      hosts = shell_children("brovanite-test");
      return hosts.size() == 1;
    }));

    // A move is kept in memory only; it reaches the file with the exit's save.
    desktop->move(windows[0], x, y);
    ASSERT_TRUE(eventually([&] { return std::abs(page_area(windows[0]).x - x) < 40; }));
    // The shell learns of the move from its own event stream, which nothing outside shows; a
    // display that goes away takes the events not yet read with it, so they are given time to
    // arrive (SIGTERM needs none: its exit measures the windows afresh).
    std::this_thread::sleep_for(1s);
    end_session();
    auto status = shell->wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the shell did not end";
    EXPECT_EQ(*status, 0) << shell->err();

    auto saved = saved_windows();
    ASSERT_TRUE(saved.contains("windows")) << file("data/windows.json");
    const auto& bounds = saved["windows"][0]["bounds"];
    EXPECT_NEAR(bounds["x"].get<double>(), x, 2);
    EXPECT_NEAR(bounds["y"].get<double>(), y, 2);
    EXPECT_EQ(bounds["w"].get<double>(), 1440);
    EXPECT_TRUE(eventually([&] {
      std::ifstream stat("/proc/" + std::to_string(hosts[0]) + "/stat");
      std::string line;
      std::getline(stat, line);
      return line.empty() || line.find(") Z") != std::string::npos;
    })) << "the host was not stopped with the shell";
  }
};

TEST_F(EndOfSession, SigtermSavesTheWindowsAndStopsTheHost) {
  move_then_end(100, 60, [&] { shell->signal(SIGTERM); });
}

TEST_F(EndOfSession, LosingTheDisplayEndsAsAnExitRequestDoes) {
  // The X server goes, and every connection to it with it. As on the desktop the design comes
  // from, the end of the session is a normal end: status 0, with one line saying why.
  move_then_end(140, 90, [&] { desktop->kill_server(); });
  EXPECT_EQ(count_of(shell->err(), "the connection to the display was lost; saving the windows and ending\n"),
            1u)
      << shell->err();
}

}  // namespace
}  // namespace e2e_gtk
