// The framework core on the headless backend: main-thread tasks and queries, run events, managed
// state, windows and their events, exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "tests/support/test_app.h"

using namespace platform;
using testing_support::eventually;
using testing_support::TestApp;

namespace {

// Tests run on their own thread against a TestApp, whose event loop lives on another one. They
// reach the loop through posted tasks, blocking queries or the backend, then check what came back
// or what the loop recorded. Values shared while both threads run are atomics, or are handed over
// by a call that waits. Most tests end the loop themselves, because several rules concern calls
// made once it is gone. The fatal cases run in death-test children, since they end the process.
struct Counter {
  int value = 0;
};

// The label is repeated in the page's query, so windows with different labels also have different
// pages. Position and size stay unset for a test to fill in.
WindowDesc desc(const std::string& label) {
  WindowDesc d;
  d.label = label;
  d.page = {WindowPage::Kind::External, "http://127.0.0.1:1/?window=" + label};
  d.title = "T";
  return d;
}

/// Whether the thread `tid` of this process is asleep (blocked in a wait).
bool thread_asleep(pid_t tid) {
  // If the thread is gone the file can't be read, stat stays empty, and the answer is false.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The line reads like "42 (name) S 1 ...". The name may itself hold spaces or brackets, so the
  // last ')' is the one that ends it, and the state letter stands two characters further on.
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

}  // namespace

TEST(MainThread, PostFromTheMainThreadRunsInPlaceAndQueriesFromElsewhereWait) {
  auto t = TestApp::start(AppBuilder());
  ASSERT_TRUE(t);
  std::thread::id loop_thread;
  t->on_main([&] {
    loop_thread = std::this_thread::get_id();
    bool ran = false;
    // The plain bool captured by reference is enough here, because the task has finished before
    // the call returns.
    ASSERT_TRUE(send_to_event_loop(t->app, [&] { ran = true; }));
    EXPECT_TRUE(ran) << "a task posted from the main thread runs at once";
    EXPECT_TRUE(on_main_thread(t->app));
  });
  EXPECT_FALSE(on_main_thread(t->app));
  // Asked from the test's thread, the query blocks until the loop has run the function and passed
  // its result back.
  auto answer = main_thread_query<std::thread::id>(t->app, [] { return std::this_thread::get_id(); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, loop_thread);

  // A task posted from elsewhere is queued, not run on the caller's thread.
  std::atomic<bool> ran_on_loop{false};
  ASSERT_TRUE(send_to_event_loop(t->app, [&] { ran_on_loop = std::this_thread::get_id() == loop_thread; }));
  EXPECT_TRUE(eventually([&] { return ran_on_loop.load(); }));

  EXPECT_EQ(t->exit(0), 0);
  // With no loop left to answer, the query must return an error instead of waiting for ever.
  auto late = main_thread_query<int>(t->app, [] { return 1; });
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "the event loop has ended");
  EXPECT_FALSE(send_to_event_loop(t->app, [] {}));
}

TEST(MainThread, RunSyncAnswersAnErrorWhenTheLoopEndsWithItsTaskQueued) {
  auto t = TestApp::start(AppBuilder());
  ASSERT_TRUE(t);
  // The first promise tells the test that the loop is inside the task, the second lets the task go
  // on.
  std::promise<void> blocking, release;
  auto released = release.get_future().share();
  ASSERT_TRUE(send_to_event_loop(t->app, [&blocking, released] {
    blocking.set_value();
    released.wait();
  }));
  // Without this wait the next task could be run before the blocking one, and nothing would be
  // queued.
  blocking.get_future().wait();

  // The loop is busy: the test API's task is queued behind the running one.
  std::atomic<pid_t> caller{0};
  std::atomic<bool> ran{false};
  auto answer = std::make_shared<std::promise<Status>>();
  // Detached, so that a run_sync that hangs shows up as a failed assertion after 20 seconds and
  // not as a join that never ends. The shared pointer lets the thread keep the promise alive on
  // its own.
  std::thread([&t, &caller, &ran, answer] {
    caller = ::gettid();
    answer->set_value(t->backend->run_sync([&ran] { ran = true; }));
  }).detach();
  // The thread stores its id just before run_sync, so finding it asleep afterwards is the sign
  // that it waits there for its queued task.
  ASSERT_TRUE(eventually([&] { return caller != 0 && thread_asleep(caller); }, std::chrono::seconds(30)));

  // The loop stops with that task still queued.
  t->backend->stop();
  // Released only after stop(), so the loop comes back from the running task with the stop already
  // asked for.
  release.set_value();
  auto done = answer->get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "run_sync never returned";
  auto st = done.get();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "the event loop has ended");
  EXPECT_FALSE(ran);
  EXPECT_EQ(t->wait_for_exit(), 0);
  EXPECT_FALSE(t->on_main([] {})) << "and so does a call after the loop ended";
}

TEST(RunEvents, PluginsSeeEachEventBeforeTheProgramAndSetupRunsOnceFirst) {
  std::vector<std::string> seen;
  std::mutex mu;
  auto note = [&](std::string s) {
    std::lock_guard lock(mu);
    seen.push_back(std::move(s));
  };
  auto name = [](const RunEvent& ev) {
    switch (ev.kind) {
      case RunEventKind::Ready: return std::string("ready");
      case RunEventKind::ExitRequested: return std::string("exit-requested");
      case RunEventKind::Exit: return std::string("exit");
    }
    return std::string();
  };
  AppBuilder b;
  b.add_plugin(Plugin{"first", [&](const AppHandle&) -> Status { note("first:setup"); return {}; },
                      [&](const AppHandle&, const RunEvent& ev) { note("first:" + name(ev)); }});
  // This plugin has no setup function, which is why the expected list holds no "second:setup".
  b.add_plugin(Plugin{"second", nullptr, [&](const AppHandle&, const RunEvent& ev) { note("second:" + name(ev)); }});
  b.set_setup([&](const AppHandle&) -> Status {
    note("setup");
    return {};
  });
  // The code is appended only when the event carries one: exit(7) gives "program:exit:7", while
  // Ready gives plain "program:ready".
  auto t = TestApp::start(std::move(b), {}, {}, [&](const AppHandle&, const RunEvent& ev) {
    note("program:" + name(ev) + (ev.code ? ":" + std::to_string(*ev.code) : ""));
  });
  ASSERT_TRUE(t);
  EXPECT_EQ(t->exit(7), 7);
  std::vector<std::string> expected = {"first:setup",   "setup",
                                       "first:ready",   "second:ready",
                                       "program:ready", "first:exit-requested",
                                       "second:exit-requested", "program:exit-requested:7",
                                       "first:exit",    "second:exit",
                                       "program:exit:7"};
  EXPECT_EQ(seen, expected);
}

TEST(ManagedState, RecordsAreFoundFromAnyThreadByType) {
  AppBuilder b;
  b.manage(Counter{41});
  auto t = TestApp::start(std::move(b));
  ASSERT_TRUE(t);
  // The join orders the increment before the read below, so a plain int will do: 41 becomes 42.
  std::thread([&] { app_state<Counter>(t->app).value++; }).join();
  EXPECT_EQ(app_state<Counter>(t->app).value, 42);
  // The "try" form answers null for a type that was not managed.
  EXPECT_EQ(try_app_state<std::string>(t->app), nullptr);
}

TEST(FatalErrorsDeathTest, RepeatedPluginNameOrStateTypeEndsWithStatus101) {
  // The threadsafe style starts the test binary afresh for the child instead of only forking a
  // process in which earlier tests may have left threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mark_main_thread();
        AppBuilder b;
        b.add_plugin(Plugin{"dup", nullptr, nullptr});
        b.add_plugin(Plugin{"dup", nullptr, nullptr});
      },
      testing::ExitedWithCode(101), "dup");
  // The type alone is the key: two Counters clash although their values differ.
  EXPECT_EXIT(
      {
        mark_main_thread();
        AppBuilder b;
        b.manage(Counter{1});
        b.manage(Counter{2});
      },
      testing::ExitedWithCode(101), "already being managed");
}

TEST(ExitDeathTest, TheExitCodeBecomesTheProcessStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mark_main_thread();
        AppBuilder b;
        b.set_setup([](const AppHandle& app) -> Status {
          // The exit is asked for during setup, and run() must then end the process itself with 3;
          // EXPECT_EXIT fails if the statement returns.
          app_exit(app, 3);
          return {};
        });
        auto app = build_app_with(std::move(b), {}, headless::make_headless_backend({}));
        app->run({});
      },
      testing::ExitedWithCode(3), "");
}

TEST(Windows, CloseRequestsCanBeRefusedAndTheLastWindowGoneAsksForTheExit) {
  std::atomic<bool> refuse{true};
  std::vector<WindowEventKind> events;
  // Starts at -1, so an empty value at the end proves that the event came and carried no code.
  std::optional<int> exit_code_seen = -1;
  auto t = TestApp::start(AppBuilder(), {}, {}, [&](const AppHandle&, const RunEvent& ev) {
    if (ev.kind == RunEventKind::ExitRequested) exit_code_seen = ev.code;
  });
  ASSERT_TRUE(t);
  auto w = build_webview_window(t->app, desc("main"));
  ASSERT_TRUE(w);
  EXPECT_FALSE(build_webview_window(t->app, desc("main"))) << "labels are unique";
  t->on_main([&] {
    ASSERT_TRUE(window_listen(*w, [&](WindowEvent& ev) {
      events.push_back(ev.kind);
      if (ev.kind == WindowEventKind::CloseRequested && refuse) ev.prevent_close();
    }));
  });
  t->backend->user_close("main");
  EXPECT_TRUE(webview_window_by_label(t->app, "main")) << "refused close keeps the window";
  refuse = false;
  // A close from the program raises CloseRequested just as the user's does, hence two of them in
  // the list before Destroyed.
  ASSERT_TRUE(window_close(*w));
  EXPECT_EQ(t->wait_for_exit(), 0);
  EXPECT_FALSE(exit_code_seen.has_value()) << "the framework's own exit request carries no code";
  EXPECT_EQ(events, (std::vector<WindowEventKind>{WindowEventKind::CloseRequested, WindowEventKind::CloseRequested,
                                                  WindowEventKind::Destroyed}));
  auto trace = t->backend->trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2]["ev"], "closed");
  EXPECT_EQ(trace.back(), (Json{{"ev", "exit"}, {"code", 0}}));
}

TEST(Windows, QueriesAndCommandsFromAnotherThreadReachTheBackend) {
  headless::HeadlessOptions o;
  o.monitors = {Monitor{0, 0, 1920, 1080, 1}, Monitor{1920, 0, 1280, 720, 2}};
  auto t = TestApp::start(AppBuilder(), {}, o);
  ASSERT_TRUE(t);
  WindowDesc d = desc("w2");
  // x = 2000 falls on the second monitor, which spans 1920 to 3200 and has scale 2. The physical
  // values are therefore doubled: x is 4000 and the width 1100 becomes 2200.
  d.position = LogicalPosition{2000, 100};
  d.inner_size = LogicalSize{1100, 700};
  auto w = build_webview_window(t->app, d);
  ASSERT_TRUE(w);
  EXPECT_EQ(*window_scale_factor(*w), 2.0);
  EXPECT_EQ(window_outer_position(*w)->x, 4000);
  EXPECT_EQ(window_inner_size(*w)->width, 2200u);
  EXPECT_TRUE(*window_is_visible(*w));
  ASSERT_TRUE(window_set_title(*w, "Brovanite — Work"));
  ASSERT_TRUE(window_hide(*w));
  // The title was set before the hide, so once the hide shows in the record the title can be
  // checked without another wait.
  EXPECT_TRUE(eventually([&] { return !t->backend->window_record("w2")->visible; }));
  EXPECT_EQ(t->backend->window_record("w2")->title, "Brovanite — Work");
  auto monitors = available_monitors(t->app);
  ASSERT_TRUE(monitors);
  EXPECT_EQ(monitors->size(), 2u);
  EXPECT_EQ(t->exit(0), 0);
  EXPECT_FALSE(window_is_visible(*w)) << "a query after the loop ended is an error";
}

TEST(Events, ListenersRunOnTheMainThread) {
  auto t = TestApp::start(AppBuilder());
  ASSERT_TRUE(t);
  std::thread::id loop_thread;
  t->on_main([&] { loop_thread = std::this_thread::get_id(); });
  std::atomic<bool> ok{false};
  listen_event(t->app, "deep-link://new-url", [&](const std::string& payload) {
    ok = payload == "[\"brovanite://x\"]" && std::this_thread::get_id() == loop_thread;
  });
  emit_event(t->app, "deep-link://new-url", "[\"brovanite://x\"]");
  // The event is emitted off the main thread, so the listener may run after emit_event has
  // returned.
  EXPECT_TRUE(eventually([&] { return ok.load(); }));
}
