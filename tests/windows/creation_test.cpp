// Window creation, placement and measurement, titles and focus, on the headless backend.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "src/windows/creation.h"
#include "src/windows/focus.h"
#include "src/windows/geometry.h"
#include "src/windows/titles.h"
#include "tests/windows/windows_fixture.h"

using namespace brovanite;
using namespace windows_testing;
using testing_support::eventually;

namespace {

const char* kHost = "http://127.0.0.1:4630/";

TEST(MainWindow, StartsFromTheBuilderWithTheLoadingPage) {
  // The variable decides whether windows start visible, so it is settled before the application is
  // built and does not depend on the environment of the test run.
  ScopedEnv hidden("BROVANITE_HIDDEN", nullptr);
  WindowsApp a;
  ASSERT_TRUE(a.t);
  auto main = a.backend().window_record("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->url, "brovanite-app://localhost/index.html");
  EXPECT_EQ(main->title, "Brovanite");
  EXPECT_EQ(main->min_w, 1080);
  EXPECT_EQ(main->min_h, 700);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->centred);
  EXPECT_EQ(main->w, 1440);
  EXPECT_EQ(main->h, 900);
  EXPECT_FALSE(a.file_exists()) << "nothing is saved at start";
}

TEST(MainWindow, PlacementRuleOnTheFirstRecordsBounds) {
  struct Case {
    std::optional<Bounds> bounds;
    bool centred;
    double x, y, w, h;
  };
  // The rows cover the outcomes of the rule. Without bounds the window is centred at the default
  // size. A position on screen is kept, and 800 by 500 is raised to the minimum of 1080 by 700. A
  // position off screen discards the saved size as well, so 1200 by 800 becomes 1440 by 900. A
  // size that is not a number ends at the minimum, not at the default.
  const Case cases[] = {
      {std::nullopt, true, 0, 0, 1440, 900},
      {Bounds{100, 50, 800, 500}, false, 100, 50, 1080, 700},
      {Bounds{100, 50, 1600, 1000}, false, 100, 50, 1600, 1000},
      {Bounds{-5000, 0, 1200, 800}, true, 0, 0, 1440, 900},
      {Bounds{100, 50, std::nan(""), std::nan("")}, false, 100, 50, 1080, 700},
  };
  for (const auto& c : cases) {
    WindowsApp a({.records = {rec("main", "", c.bounds)}});
    auto main = a.backend().window_record("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->centred, c.centred);
    EXPECT_EQ(main->w, c.w);
    EXPECT_EQ(main->h, c.h);
    // Rows that expect a centred window carry 0, 0 only as filler, so their position is not
    // compared.
    if (!c.centred) {
      EXPECT_EQ(main->x, c.x);
      EXPECT_EQ(main->y, c.y);
    }
  }
}

TEST(MainWindow, NoMonitorsMeansEverySavedPositionIsOffScreen) {
  WindowsApp a({.records = {rec("main", "", Bounds{100, 50, 1200, 800})}, .monitors = {}});
  auto main = a.backend().window_record("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->centred);
  // The saved width was 1200, so 1440 shows that the size was dropped together with the position.
  EXPECT_EQ(main->w, 1440);
}

TEST(WindowVisibility, HiddenOnlyForExactlyOne) {
  // The value is compared as text and not as a number: "01" and " 1" would both read as one but
  // leave the windows visible.
  const std::pair<const char*, bool> cases[] = {
      {"1", false}, {"true", true}, {"01", true}, {" 1", true}, {"", true}};
  for (const auto& [value, visible] : cases) {
    // The variable is set before the application is built and, being declared first, is restored
    // only after the application is gone.
    ScopedEnv hidden("BROVANITE_HIDDEN", value);
    WindowsApp a;
    a.set_host_url(kHost);
    // The second window shows that the variable also governs windows opened later, not just main.
    ASSERT_TRUE(open_window(a.app(), "w2", "work", std::nullopt));
    EXPECT_EQ(a.backend().window_record("main")->visible, visible) << value;
    EXPECT_EQ(a.backend().window_record("w2")->visible, visible) << value;
  }
}

TEST(OpenWindow, LoadsTheHostAddressWithLabelAndSpace) {
  WindowsApp a;
  auto before = open_window(a.app(), "w2", "work", std::nullopt);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message, "Brovanite is still starting.");
  EXPECT_FALSE(a.backend().window_record("w2"));

  // This address already has a query, so the label and space must be appended with an ampersand
  // and x=1 must survive. The space of w3 contains blanks and is not valid; it is left out of the
  // address, but the window still opens.
  a.set_host_url("http://127.0.0.1:4630/app?x=1");
  ASSERT_TRUE(open_window(a.app(), "w2", "work", std::nullopt));
  ASSERT_TRUE(open_window(a.app(), "w3", "not a space", std::nullopt));
  EXPECT_EQ(a.backend().window_record("w2")->url, "http://127.0.0.1:4630/app?x=1&window=w2&space=work");
  EXPECT_EQ(a.backend().window_record("w3")->url, "http://127.0.0.1:4630/app?x=1&window=w3");
  EXPECT_EQ(a.backend().window_record("w2")->title, "Brovanite") << "titles come with the refresh";

  // The label is taken, so the call fails even though the space differs, and the message has to
  // name the label.
  auto twice = open_window(a.app(), "w2", "home", std::nullopt);
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().message.find("w2"), std::string::npos) << twice.error().message;

  a.backend().fail_window_creation("w4", "no display");
  auto refused = open_window(a.app(), "w4", "x", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no display");
  EXPECT_FALSE(a.backend().window_record("w4")) << "a failed open leaves no window";
}

TEST(OpenWindow, AnAddressThatDoesNotParseFailsWithTheParsersText) {
  WindowsApp a;
  a.set_host_url("not a url");
  auto opened = open_window(a.app(), "w2", "work", std::nullopt);
  ASSERT_FALSE(opened);
  // Only the presence of a message is checked, since its wording belongs to the URL parser.
  EXPECT_FALSE(opened.error().message.empty());
  EXPECT_FALSE(a.backend().window_record("w2"));
}

TEST(OpenWindow, PlacesSavedBoundsOnScreenAndFloorsTheSize) {
  WindowsApp a;
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", Bounds{300, 200, 900, 650}));
  ASSERT_TRUE(open_window(a.app(), "w3", "b", Bounds{300, 200, 1600, 1000}));
  ASSERT_TRUE(open_window(a.app(), "w4", "c", Bounds{1840, 0, 1600, 1000}));  // off the right edge
  auto w2 = *a.backend().window_record("w2");
  EXPECT_FALSE(w2.centred);
  EXPECT_EQ(std::make_pair(w2.x, w2.y), std::make_pair(300.0, 200.0));
  // The position is kept while each side is raised separately: 900 to 1080 and 650 to 700.
  EXPECT_EQ(std::make_pair(w2.w, w2.h), std::make_pair(1080.0, 700.0));
  auto w3 = *a.backend().window_record("w3");
  EXPECT_EQ(std::make_pair(w3.w, w3.h), std::make_pair(1600.0, 1000.0));
  auto w4 = *a.backend().window_record("w4");
  EXPECT_TRUE(w4.centred);
  // Both the saved position and the saved 1600 by 1000 are gone, because bounds that are off
  // screen are discarded as a whole.
  EXPECT_EQ(std::make_pair(w4.w, w4.h), std::make_pair(1440.0, 900.0));
}

TEST(WindowBounds, DividesByTheScaleAndRefusesOddStates) {
  WindowsApp a;
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", Bounds{200, 100, 1080, 700}));
  a.backend().set_scale("w2", 1.5);  // outer (300, 150), inner 1620 x 1050 physical
  // The physical values are divided by the scale: 300 / 1.5 = 200, 150 / 1.5 = 100, 1620 / 1.5 =
  // 1080 and 1050 / 1.5 = 700.
  EXPECT_EQ(window_bounds(a.window("w2")), (Bounds{200, 100, 1080, 700}));

  // A minimised or full-screen window has no ordinary bounds worth saving, so the measurement is
  // empty and callers can keep what they had.
  a.backend().user_minimize("w2");
  EXPECT_FALSE(window_bounds(a.window("w2")));
  a.backend().user_restore("w2");
  a.backend().user_fullscreen("w2", true);
  EXPECT_FALSE(window_bounds(a.window("w2")));
  a.backend().user_fullscreen("w2", false);
  // At scale 1 physical and logical sizes agree, so the limit can be tested exactly: 199 on either
  // side is refused, and 200 by 200 is still accepted.
  a.backend().set_scale("w2", 1);
  a.backend().user_resize("w2", 199, 700);
  EXPECT_FALSE(window_bounds(a.window("w2")));
  a.backend().user_resize("w2", 700, 199);
  EXPECT_FALSE(window_bounds(a.window("w2")));
  a.backend().user_resize("w2", 200, 200);
  EXPECT_EQ(window_bounds(a.window("w2")), (Bounds{200, 100, 200, 200}));
  a.backend().set_scale("w2", 0);
  EXPECT_FALSE(window_bounds(a.window("w2"))) << "a scale factor of 0 measures nothing";

  // The handle is taken before the close because the label finds no window afterwards. Measuring
  // through a handle whose window is gone must give an empty result.
  platform::Window gone = a.window("w2");
  a.backend().user_close("w2");
  EXPECT_FALSE(window_bounds(gone));
}

TEST(WindowBounds, AScaleChangeWhileMeasuringNeverMixesTwoScaleFactors) {
  WindowsApp a;
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", Bounds{100, 100, 1200, 800}));
  const platform::Window w2 = a.window("w2");
  std::atomic<bool> measuring{true};
  std::thread scaler([&] {
    // Only the scale changes while the logical bounds stay the same, so a complete measurement has
    // one right answer. A position read at scale 2 but divided by 1 would give 200 instead of 100.
    for (int i = 0; measuring; ++i) a.backend().set_scale("w2", i % 2 ? 2.0 : 1.0);
  });
  int torn = 0;
  int measured = 0;
  for (int i = 0; i < 2000; ++i) {
    auto bounds = window_bounds(w2);
    // An empty result is acceptable while the scale is changing. It is counted only to put the
    // number of torn results into proportion.
    measured += bounds.has_value();
    if (bounds && *bounds != Bounds{100, 100, 1200, 800}) ++torn;
  }
  // The flag must be cleared before the join, or the loop in the other thread would never end. No
  // ASSERT stands between starting and joining the thread, since leaving the test with a joinable
  // thread would terminate the program.
  measuring = false;
  scaler.join();
  EXPECT_EQ(torn, 0) << "of " << measured << " measurements";
}

TEST(OpenWindow, AsksTheWindowSystemForNoMoreThanTheMonitorsHold) {
  struct Case {
    std::vector<platform::Monitor> monitors;
    Bounds saved;
    double w, h;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each side is limited separately. On one monitor 32768 by 40000 becomes 1920 by 1080, and
  // infinite or huge values end there too, while 1900 by 1000 fits and stays. With two monitors
  // the width may reach 1920 + 2560 = 4480. On the 1024 by 600 monitor the minimum size wins over
  // the limit.
  const Case cases[] = {
      {{{0, 0, 1920, 1080, 1}}, Bounds{100, 50, 32768, 40000}, 1920, 1080},
      {{{0, 0, 1920, 1080, 1}}, Bounds{100, 50, inf, 1e300}, 1920, 1080},
      {{{0, 0, 1920, 1080, 1}}, Bounds{100, 50, 1900, 1000}, 1900, 1000},
      // Side by side, a window may span both monitors; the height is the taller one's.
      {{{0, 0, 1920, 1080, 1}, {1920, -200, 2560, 1440, 1}}, Bounds{100, 50, 5000, 5000}, 4480, 1440},
      // Never below the smallest size every window keeps.
      {{{0, 0, 1024, 600, 1}}, Bounds{100, 50, 40000, 40000}, 1080, 700},
  };
  for (const auto& c : cases) {
    WindowsApp a({.monitors = c.monitors});
    a.set_host_url(kHost);
    ASSERT_TRUE(open_window(a.app(), "w2", "a", c.saved));
    auto w2 = *a.backend().window_record("w2");
    // The saved position is on screen, so an oversized window keeps it. Only the size is
    // corrected, unlike bounds that lie off screen.
    EXPECT_FALSE(w2.centred);
    EXPECT_EQ(std::make_pair(w2.x, w2.y), std::make_pair(100.0, 50.0));
    EXPECT_EQ(std::make_pair(w2.w, w2.h), std::make_pair(c.w, c.h)) << c.saved.w << " x " << c.saved.h;
  }
}

TEST(MonitorRects, ListsTheMonitorsInOrder) {
  // The second monitor has scale 2 and a negative y, and both its position and its size must come
  // through unchanged.
  WindowsApp a({.monitors = {{0, 0, 1920, 1080, 1}, {1920, -200, 1280, 720, 2}}});
  EXPECT_EQ(monitor_rects(a.app()), (std::vector<MonitorRect>{{0, 0, 1920, 1080}, {1920, -200, 1280, 720}}));
  // The list is emptied while the application runs, so the rectangles have to be read anew on each
  // call.
  a.backend().set_monitors({});
  EXPECT_TRUE(monitor_rects(a.app()).empty());
}

TEST(CaptureBounds, MeasuresWhatCanBeMeasuredAndKeepsTheRest) {
  const Bounds old{10, 10, 1100, 750};
  WindowsApp a(
      {.records = {rec("main", "", Bounds{100, 100, 1440, 900}), rec("w2", "a", old), rec("w3", "b", old),
                   rec("w4", "c", old), rec("w5", "d", old), rec("w6", "e", old)}});
  a.set_host_url(kHost);
  // w6 is left out on purpose: it has a record but no window, so there is nothing to measure.
  for (const char* label : {"w2", "w3", "w4", "w5"}) ASSERT_TRUE(open_window(a.app(), label, "x", old));
  a.backend().user_move("w2", 50, 60);
  // w3 is moved before it is minimised, so a capture that measured it anyway would show up as 70,
  // 80.
  a.backend().user_move("w3", 70, 80);
  a.backend().user_minimize("w3");
  a.backend().user_fullscreen("w4", true);
  a.backend().user_resize("w5", 199, 800);
  a.backend().user_move("main", 150, 120);
  {
    // Moves went to memory; put the old bounds back to see what the capture itself does.
    std::lock_guard lock(a.registry->mutex);
    // main gets the old bounds too, so its expected 150, 120 and 1440 by 900 can only come from
    // the capture.
    for (auto& w : a.registry->wins) {
      w.bounds = old;
    }
  }
  capture_bounds(a.app());
  EXPECT_EQ(a.bounds_of("main"), (Bounds{150, 120, 1440, 900}));
  EXPECT_EQ(a.bounds_of("w2"), (Bounds{50, 60, 1100, 750}));
  EXPECT_EQ(a.bounds_of("w3"), old) << "minimised";
  EXPECT_EQ(a.bounds_of("w4"), old) << "full-screen";
  EXPECT_EQ(a.bounds_of("w5"), old) << "under 200";
  EXPECT_EQ(a.bounds_of("w6"), old) << "no window";
  EXPECT_FALSE(a.file_exists()) << "capturing saves nothing";
}

TEST(WindowTitles, RefreshSetsRecordedWindowsOnly) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "work"), rec("w3", "home")}});
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "work", std::nullopt));
  // This window is built directly on the platform and has no record, so a refresh has to leave its
  // title alone.
  platform::WindowDesc other;
  other.label = "print";
  other.title = "Printing";
  ASSERT_TRUE(platform::build_webview_window(a.app(), other));
  {
    std::lock_guard lock(a.registry->mutex);
    // Only "work" is given a name. main has an empty space, which is titled "Personal".
    a.registry->space_list = {{"work", "Work"}};
  }
  refresh_titles(a.app());  // from this thread: every command goes to the main thread
  EXPECT_TRUE(eventually([&] { return a.backend().window_record("w2")->title == "Brovanite \u2014 Work"; }));
  EXPECT_EQ(a.backend().window_record("main")->title, "Brovanite \u2014 Personal");
  EXPECT_EQ(a.backend().window_record("print")->title, "Printing");

  {
    std::lock_guard lock(a.registry->mutex);
    // The window of w2 stays open and only its record goes. The bare title of main therefore
    // depends on the number of records, not on the number of open windows.
    a.registry->wins.resize(1);
  }
  // The same refresh is posted here as a task for the event loop, the form for code that hands
  // work to the main thread itself.
  ASSERT_TRUE(platform::send_to_event_loop(a.app(), refresh_titles_task(a.app())));
  EXPECT_TRUE(eventually([&] { return a.backend().window_record("main")->title == "Brovanite"; }));
}

TEST(WindowFocus, FrontWindowPrefersTheFocusedThenTheLastFocusedThenMain) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "a"), rec("w3", "b")}});
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", std::nullopt));
  ASSERT_TRUE(open_window(a.app(), "w3", "b", std::nullopt));
  platform::WindowDesc other;
  other.label = "print";
  ASSERT_TRUE(platform::build_webview_window(a.app(), other));

  a.backend().user_focus("w3");
  EXPECT_EQ(front_window(a.app())->label, "w3");
  EXPECT_EQ(a.last_focused(), "w3") << "a gain of focus is recorded";
  a.backend().user_focus("print");  // a window without a record is never chosen
  EXPECT_EQ(front_window(a.app())->label, "w3");

  {
    std::lock_guard lock(a.registry->mutex);
    // The focused window is still "print", which has no record, so the focus record alone decides
    // between w2 and w3.
    a.registry->last_focused = "w2";
  }
  EXPECT_EQ(front_window(a.app())->label, "w2");
  {
    std::lock_guard lock(a.registry->mutex);
    a.registry->last_focused = "w9";  // a window that is closed
  }
  EXPECT_EQ(front_window(a.app())->label, "main");

  // Without "main" either, there is no front window.
  WindowsApp none({.create_main = false});
  platform::WindowDesc lone;
  lone.label = "print";
  ASSERT_TRUE(platform::build_webview_window(none.app(), lone));
  // The only window has no record, so the result is empty; the fallback must not settle for
  // whatever window is open.
  EXPECT_FALSE(front_window(none.app()));
}

TEST(WindowFocus, FocusWindowBringsItForwardAndFallsBackToMain) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "a")}});
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", std::nullopt));
  // The window is both minimised and hidden, so focusing it has to undo two separate states before
  // it can come forward.
  a.backend().user_minimize("w2");
  a.t->on_main([&] { (void)platform::window_hide(a.window("w2")); });

  EXPECT_TRUE(focus_window(a.app(), "w2"));
  EXPECT_TRUE(eventually([&] {
    // One snapshot is tested for all three states, so they must hold together and not merely one
    // after another.
    auto w2 = a.backend().window_record("w2");
    return w2 && !w2->minimized && w2->visible && w2->focused;
  }));
  EXPECT_FALSE(focus_window(a.app(), "w7"));

  a.t->on_main([&] { focus_label_or_main(a.app(), "w7"); });
  EXPECT_TRUE(a.backend().window_record("main")->focused);
  // When the label asked for is main itself, the fallback to main must not focus it again. main
  // already has the focus here, yet the count still grows by exactly one.
  const int focus_events = a.count_events("focus", "main");
  a.t->on_main([&] { focus_label_or_main(a.app(), "main"); });
  EXPECT_EQ(a.count_events("focus", "main"), focus_events + 1) << "main is focused once";
}

TEST(WindowEvents, MovesAndResizesUpdateMemoryOnly) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "a", Bounds{10, 10, 1100, 750})}});
  a.set_host_url(kHost);
  ASSERT_TRUE(open_window(a.app(), "w2", "a", Bounds{10, 10, 1100, 750}));
  // A move replaces the position and keeps the size, and the resize below does the reverse. Both
  // are written to the record in logical units.
  a.backend().user_move("w2", 300, 200);
  EXPECT_EQ(a.bounds_of("w2"), (Bounds{300, 200, 1100, 750}));
  a.backend().user_resize("w2", 1300, 800);
  EXPECT_EQ(a.bounds_of("w2"), (Bounds{300, 200, 1300, 800}));
  EXPECT_FALSE(a.file_exists());

  // Minimised or too small: the record keeps its bounds.
  a.backend().user_minimize("w2");
  a.backend().user_move("w2", 500, 500);
  EXPECT_EQ(a.bounds_of("w2"), (Bounds{300, 200, 1300, 800}));
  a.backend().user_restore("w2");
  // A width of 150 is below the smallest size that is measured, so the record keeps 1300 by 800.
  a.backend().user_resize("w2", 150, 800);
  EXPECT_EQ(a.bounds_of("w2"), (Bounds{300, 200, 1300, 800}));

  // Loss of focus and a scale change change nothing.
  a.backend().user_focus("w2");
  a.backend().user_blur("w2");
  EXPECT_EQ(a.last_focused(), "w2");
  // The physical size doubles but the logical bounds stay the same, so the record must not change.
  a.backend().set_scale("w2", 2);
  EXPECT_EQ(a.bounds_of("w2"), (Bounds{300, 200, 1300, 800}));
  EXPECT_FALSE(a.file_exists());
}

}  // namespace
