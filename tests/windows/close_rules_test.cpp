// The close rules of the per-window event handler, driven through the headless backend's user
// closes and the host's "close-window" message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "src/windows/host_flows.h"
#include "src/windows/saved_file.h"
#include "tests/windows/windows_fixture.h"

using namespace brovanite;
using namespace windows_testing;

namespace {

const char* kHost = "http://127.0.0.1:4630/";

// main and w2, both open and shown.
struct TwoWindows {
  TwoWindows()
      : a({.records = {rec("main", "", Bounds{100, 100, 1440, 900}),
                       rec("w2", "work", Bounds{50, 50, 1200, 800})}}) {
    // The address has to be set before w2 is opened, since open_window refuses to work without
    // one.
    a.set_host_url(kHost);
    EXPECT_TRUE(open_window(a.app(), "w2", "work", Bounds{50, 50, 1200, 800}));
  }
  WindowsApp a;
};

TEST(CloseRules, MainIsHiddenWhileAnotherWindowIsShown) {
  // Each round builds a new application, because the close changes both the visibility of main and
  // the focus record.
  for (bool minimise_other : {false, true}) {
    TwoWindows s;
    if (minimise_other) s.a.backend().user_minimize("w2");  // a minimised window still counts as shown
    s.a.backend().user_close("main");
    auto main = s.a.backend().window_record("main");
    ASSERT_TRUE(main) << "main is hidden, not closed";
    EXPECT_FALSE(main->visible);
    EXPECT_EQ(s.a.labels(), (std::vector<std::string>{"main", "w2"}));
    EXPECT_FALSE(s.a.file_exists()) << "nothing is saved";
    EXPECT_EQ(s.a.last_focused(), "w2") << "the focus record moves to the shown window";
  }
}

TEST(CloseRules, HidingMainKeepsALastFocusedOtherThanMain) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "a"), rec("w3", "b")}});
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", std::nullopt));
  ASSERT_TRUE(open_window(a.app(), "w3", "b", std::nullopt));
  // With w3 in the focus record there is nothing to move when main is hidden. Picking the first
  // other shown window regardless would give w2 and fail the check.
  a.backend().user_focus("w3");
  a.backend().user_close("main");
  EXPECT_EQ(a.last_focused(), "w3");
}

TEST(CloseRules, AnotherWindowLosesItsRecordWhileMainIsShown) {
  TwoWindows s;
  // The focus record points at w2 before the close, so finding "main" there at the end shows that
  // the close moved it.
  s.a.backend().user_focus("w2");
  {
    // The block releases the lock before the close, whose handling works on the same registry.
    std::lock_guard lock(s.a.registry->mutex);
    s.a.registry->space_list = {{"work", "Work"}};
  }
  s.a.backend().user_close("w2");
  EXPECT_FALSE(s.a.backend().window_record("w2")) << "w2 closes";
  EXPECT_EQ(s.a.labels(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(load_saved(s.a.path()), s.a.wins()) << "windows.json is rewritten without w2";
  EXPECT_EQ(s.a.backend().window_record("main")->title, "Brovanite")
      << "titles are refreshed before the close ends";
  EXPECT_EQ(s.a.last_focused(), "main");
}

TEST(CloseRules, TheLastShownWindowEndsTheApplicationWithEveryRecord) {
  TwoWindows s;
  // main is hidden directly and not through a user close, so w2 becomes the only shown window
  // while main still exists and keeps its record.
  s.a.t->on_main([&] { (void)platform::window_hide(s.a.window("main")); });
  s.a.backend().user_move("w2", 400, 300);
  {
    // The move reached memory; put the old bounds back to see the capture before the save.
    std::lock_guard lock(s.a.registry->mutex);
    s.a.registry->wins[1].bounds = Bounds{50, 50, 1200, 800};
  }
  s.a.backend().user_close("w2");
  EXPECT_EQ(s.a.t->wait_for_exit(), 0);
  auto saved = load_saved(s.a.path());
  ASSERT_EQ(saved.size(), 2u) << "both windows come back at the next start";
  EXPECT_EQ(saved[1].label, "w2");
  // The position comes from the move to 400, 300 and the size from the opening. A save made before
  // the capture would have written 50, 50.
  EXPECT_EQ(saved[1].bounds, (Bounds{400, 300, 1200, 800})) << "the bounds were captured before the save";
  EXPECT_EQ(saved[0].bounds, (Bounds{100, 100, 1440, 900}));
  // The lock is declared after the fixture, so it is released before the fixture is torn down.
  std::lock_guard lock(s.a.registry->mutex);
  EXPECT_TRUE(s.a.registry->exiting);
}

// No host address is set, so w2 is only a record without a window and main is the last window
// shown. Closing main must therefore end the application and not hide main. The bounds expected
// for main are those of a 1440 by 900 window centred on 1920 by 1080: (1920 - 1440) / 2 = 240 and
// (1080 - 900) / 2 = 90. The record of w2 has nothing to measure and is saved as it was.
TEST(CloseRules, ClosingMainBeforeTheHostIsReadyEndsWithBothRecords) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "work")}});
  a.backend().user_close("main");
  EXPECT_EQ(a.t->wait_for_exit(), 0);
  EXPECT_EQ(load_saved(a.path()),
            (std::vector<Win>{Win{"main", "", "", Bounds{240, 90, 1440, 900}}, rec("w2", "work")}));
}

TEST(CloseRules, TheOnlyRecordJustCloses) {
  WindowsApp a;
  a.backend().user_close("main");
  EXPECT_FALSE(a.backend().window_record("main"));
  // The record outlives its window, so there is still a main record to save when the application
  // exits.
  EXPECT_EQ(a.labels(), (std::vector<std::string>{"main"}));
  EXPECT_FALSE(a.file_exists()) << "the exit path saves, not the close";
  EXPECT_EQ(a.t->wait_for_exit(), 0) << "the framework ends once the last window is gone";
}

TEST(CloseRules, OnceExitingClosesPassUntouched) {
  TwoWindows s;
  {
    std::lock_guard lock(s.a.registry->mutex);
    // From here on a close must neither drop a record, as closing w2 otherwise would, nor hide
    // main. The labels checked at the end still hold both windows although both are gone.
    s.a.registry->exiting = true;
  }
  s.a.backend().user_close("w2");
  EXPECT_FALSE(s.a.backend().window_record("w2"));
  s.a.backend().user_close("main");
  EXPECT_FALSE(s.a.backend().window_record("main")) << "main closes instead of hiding";
  EXPECT_EQ(s.a.labels(), (std::vector<std::string>{"main", "w2"}));
  EXPECT_FALSE(s.a.file_exists());
}

TEST(CloseRules, AWindowClosedAsSoonAsItExistsFollowsThem) {
  // The close is asked for the moment the window is in the framework's table, from another thread
  // than the one opening it, as a quick user or a host's "close-window" would. Whether it lands
  // before or after the opening has finished depends on the threads, so try it a few times.
  for (int round = 0; round < 20; ++round) {
    WindowsApp a({.records = {rec("main", ""), rec("w2", "work")}});
    a.set_host_url(kHost);
    std::atomic<bool> watching{false};
    std::thread closer([&] {
      // The deadline keeps the join below from hanging if w2 never appears.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      watching = true;
      while (std::chrono::steady_clock::now() < deadline) {
        if (auto w2 = platform::webview_window_by_label(a.app(), "w2")) {
          (void)platform::window_close(*w2);
          return;
        }
      }
    });
    while (!watching) std::this_thread::yield();
    EXPECT_TRUE(open_window(a.app(), "w2", "work", std::nullopt));
    closer.join();
    // window_close may return before the close has been handled, so the window's end is waited for
    // even after the join.
    ASSERT_TRUE(testing_support::eventually([&] { return !a.backend().window_record("w2"); }));
    ASSERT_EQ(a.labels(), (std::vector<std::string>{"main"})) << "round " << round << ": the record stayed";
    EXPECT_EQ(load_saved(a.path()).size(), 1u);
  }
}

TEST(CloseWindowMessage, GoesThroughTheCloseRules) {
  TwoWindows s;
  // main has to stay shown here, not merely open. Were it hidden, w2 would be the last shown
  // window and closing it below would end the application with both records instead of dropping
  // one. The other messages name windows that do not exist, give a number as the label, or are not
  // an object, and must change nothing.
  apply_close_window(s.a.app(), platform::Json{{"window", "main"}});
  apply_close_window(s.a.app(), platform::Json{{"window", "w12345"}});
  apply_close_window(s.a.app(), platform::Json{{"window", "w9"}});
  apply_close_window(s.a.app(), platform::Json{{"window", 2}});
  apply_close_window(s.a.app(), platform::Json::array());
  s.a.t->on_main([] {});  // the closes are queued; let them run
  EXPECT_EQ(s.a.open_labels(), (std::vector<std::string>{"main", "w2"}));

  apply_close_window(s.a.app(), platform::Json{{"op", "close-window"}, {"window", "w2"}});
  EXPECT_TRUE(testing_support::eventually([&] { return !s.a.backend().window_record("w2"); }));
  EXPECT_EQ(s.a.labels(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(load_saved(s.a.path()).size(), 1u);
}

}  // namespace
