// The GTK backend's event loop, windows, geometry, close handshake, monitors and signals, on a real
// display without a window manager (so positions are exactly what the program asks for).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "tests/gtk/gtk_driver.h"

namespace gtk_test {
namespace {

using platform::WindowEventKind;

// Four threads post 300 tasks each while the loop runs on the test's own thread. Tasks of one
// thread must run in the order they were posted; how the threads interleave is left open.
TEST_F(GtkBackendTest, TasksFromManyThreadsRunOnTheLoopInOrder) {
  const std::thread::id loop_thread = std::this_thread::get_id();  // `drive` runs the loop here
  constexpr int kThreads = 4, kTasks = 300;
  std::vector<std::pair<int, int>> seen;  // (thread, sequence); the loop's thread only
  drive([&] {
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
      // `t` is captured by value because the loop goes on changing it while the new thread runs;
      // the inner lambda copies `i` for the same reason.
      posters.emplace_back([&, t] {
        for (int i = 0; i < kTasks; ++i) {
          // A failed ASSERT here only leaves this poster's lambda. Its remaining tasks are then
          // missing, so the count after the loop would not match either.
          ASSERT_TRUE(backend->post([&, t, i] {
            EXPECT_EQ(std::this_thread::get_id(), loop_thread);
            seen.emplace_back(t, i);
          }));
        }
      });
    }
    // All posters must have ended before the last task is posted, or that task would be no barrier
    // for theirs.
    for (auto& p : posters) p.join();
    on_main([] {});  // every task posted above runs before this one
  });
  // Read only after `drive` has returned. The expected size is 4 * 300 = 1200, so a lost task or
  // one run twice shows up here.
  ASSERT_EQ(seen.size(), std::size_t{kThreads * kTasks});
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : seen) {
    EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
    // Continues from the number actually seen, so one gap is reported once: for 0, 1, 3, 4 only
    // the 3 fails, and 4 is expected next.
    next[t] = i + 1;
  }
}

// "posted" is queued before `run` but has to wait for the start task. The queue is then "posted",
// the stop, "after stop", so the stop takes effect with exactly one task still waiting.
TEST_F(GtkBackendTest, StartTaskRunsFirstAndStopDropsWhatIsStillQueued) {
  std::vector<std::string> order;
  auto capture = std::make_shared<int>(0);
  // Tells whether the dropped task still exists: that task holds a copy of `capture`, which keeps
  // `watch` alive.
  std::weak_ptr<int> watch = capture;
  ASSERT_TRUE(backend->post([&] { order.push_back("posted"); }));
  backend->run([&] {
    order.push_back("started");
    (void)backend->post([&] { backend->stop(); });
    (void)backend->post([&, capture] { order.push_back("after stop"); });
  });
  // Gives up the test's own reference, so that from here only a task kept by the backend could
  // keep `watch` from expiring.
  capture.reset();
  EXPECT_EQ(order, (std::vector<std::string>{"started", "posted"}));
  // The dropped task was destroyed, not kept: a caller waiting on it learns it will not run.
  EXPECT_TRUE(watch.expired());
  // Once the loop has ended, `post` answers false instead of accepting a task that would never
  // run.
  EXPECT_FALSE(backend->post([] {}));
}

TEST_F(GtkBackendTest, WindowGeometryQueriesAndCommands) {
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>t</title><body>hello</body>");
  // 2 x 2 pixels of 4 bytes each make the 16 bytes.
  platform::RgbaImage icon{2, 2, std::vector<std::uint8_t>(16, 200)};
  drive([&] {
    auto desc = app_window("main");
    desc.position = platform::LogicalPosition{120, 90};
    desc.min_inner_size = platform::LogicalSize{300, 200};
    ASSERT_TRUE(create(1, desc, icon));
    EXPECT_FALSE(create(1, desc)) << "the same id twice";
    ASSERT_TRUE(
        sink.wait_until([&] { return sink.load_finished(1, "brovanite-app://localhost/index.html"); }));
    // The search for the last Resized event below checks nothing when there is none, so one must
    // have arrived first.
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_event(1, WindowEventKind::Resized); }));

    double scale = *on_main([&] { return backend->scale_factor(1); });
    ASSERT_GE(scale, 1.0);
    auto size = *on_main([&] { return backend->inner_size(1); });
    // The descriptor speaks in logical units and the queries answer in physical pixels: at scale
    // 2, a width of 640 is reported as 1280 and the position 120, 90 as 240, 180.
    EXPECT_EQ(size.width, static_cast<std::uint32_t>(640 * scale));
    EXPECT_EQ(size.height, static_cast<std::uint32_t>(480 * scale));
    auto position = *on_main([&] { return backend->outer_position(1); });
    EXPECT_EQ(position.x, static_cast<std::int32_t>(120 * scale));
    EXPECT_EQ(position.y, static_cast<std::int32_t>(90 * scale));
    {
      std::lock_guard lock(sink.mu);
      // The last reported size is the one the queries answer.
      for (auto it = sink.events.rbegin(); it != sink.events.rend(); ++it) {
        // Walks back from the newest event and stops at the first Resized, so sizes reported on
        // the way to the final one are not compared.
        if (it->event.kind != WindowEventKind::Resized) continue;
        EXPECT_EQ(it->event.size.width, size.width);
        EXPECT_EQ(it->event.size.height, size.height);
        break;
      }
    }

    // The `*` takes the answer out of the result. Without it, as for window 7 below, the check is
    // only whether there was an answer at all.
    EXPECT_TRUE(*on_main([&] { return backend->is_visible(1); }));
    EXPECT_FALSE(*on_main([&] { return backend->is_minimized(1); }));
    EXPECT_FALSE(*on_main([&] { return backend->is_fullscreen(1); }));
    EXPECT_TRUE(on_main([&] { return backend->set_title(1, "Brovanite — Work"); }));
    EXPECT_TRUE(on_main([&] { return backend->hide(1); }));
    // Each command and the query after it are separate trips to the loop, so the new state must
    // already be visible to the next task.
    EXPECT_FALSE(*on_main([&] { return backend->is_visible(1); }));
    EXPECT_TRUE(on_main([&] { return backend->show(1); }));
    EXPECT_TRUE(*on_main([&] { return backend->is_visible(1); }));
    EXPECT_TRUE(on_main([&] { return backend->unminimize(1); }));
    EXPECT_TRUE(on_main([&] { return backend->focus(1); }));
    EXPECT_NE(on_main([&] { return backend->native_webview(1); }), nullptr);

    // A window that does not exist answers errors, not values.
    EXPECT_FALSE(on_main([&] { return backend->is_visible(7); }));
    // Id 7 was never created; queries, commands and `eval` must all report failure, and
    // `native_webview` a null pointer.
    EXPECT_FALSE(on_main([&] { return backend->inner_size(7); }));
    EXPECT_FALSE(on_main([&] { return backend->set_title(7, "x"); }));
    EXPECT_FALSE(on_main([&] { return backend->eval(7, "1"); }));
    EXPECT_EQ(on_main([&] { return backend->native_webview(7); }), nullptr);
  });
}

TEST_F(GtkBackendTest, HiddenWindowFarOffScreenStillLoadsItsPage) {
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>t</title>");
  drive([&] {
    auto desc = app_window("pdf3061128547");
    desc.visible = false;
    desc.position = platform::LogicalPosition{-30000, -30000};
    desc.inner_size = platform::LogicalSize{820, 1100};
    ASSERT_TRUE(create(5, desc));
    ASSERT_TRUE(
        sink.wait_until([&] { return sink.load_finished(5, "brovanite-app://localhost/index.html"); }));
    // Loading the page must not have shown the window as a side effect.
    EXPECT_FALSE(*on_main([&] { return backend->is_visible(5); }));
    // Closing a window that was never shown goes through the same handshake.
    on_main([&] { backend->request_close(5); });
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_event(5, WindowEventKind::Destroyed); }));
  });
}

// Plays two rounds on the same window: the first request is refused and must leave it alive, the
// second is allowed and must end in Destroyed.
TEST_F(GtkBackendTest, CloseRequestIsRefusedOrAllowedByTheCore) {
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>t</title>");
  drive([&] {
    ASSERT_TRUE(create(1, app_window("main")));
    sink.allow_close = false;
    on_main([&] { backend->request_close(1); });
    // The request reaches the sink through the loop, so the test waits for it before looking at
    // what the refusal left behind.
    ASSERT_TRUE(sink.wait_until([&] { return sink.close_requests.size() == 1; }));
    // The refusal keeps the window: it still answers queries after the handshake has run.
    EXPECT_TRUE(on_main([&] { return backend->is_visible(1); }));
    {
      std::lock_guard lock(sink.mu);
      EXPECT_FALSE(sink.has_event(1, WindowEventKind::Destroyed));
      sink.allow_close = true;
    }
    on_main([&] { backend->request_close(1); });
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_event(1, WindowEventKind::Destroyed); }));
    // A refusal is not remembered: the second `request_close` asked again, which makes two
    // requests in all.
    EXPECT_EQ(sink.close_requests.size(), 2u);
    // No `*` here: the query itself must fail, because the id went away with the window.
    EXPECT_FALSE(on_main([&] { return backend->is_visible(1); }));
  });
}

// `destroy_window` skips the question that `request_close` asks: Destroyed arrives, no close
// request is recorded, and the other window stays as it was.
TEST_F(GtkBackendTest, DestroyReportsDestroyedWithoutACloseRequest) {
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>t</title>");
  drive([&] {
    ASSERT_TRUE(create(1, app_window("main")));
    ASSERT_TRUE(create(2, app_window("w2")));
    on_main([&] { backend->destroy_window(2); });
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_event(2, WindowEventKind::Destroyed); }));
    EXPECT_TRUE(sink.close_requests.empty());
    EXPECT_FALSE(on_main([&] { return backend->is_visible(2); }));
    EXPECT_TRUE(*on_main([&] { return backend->is_visible(1); }));
    // shutdown hides every window but destroys none.
    on_main([&] { backend->shutdown(); });
    // Taking the value out needs an answer, so this shows both that window 1 still exists and that
    // it is hidden.
    EXPECT_FALSE(*on_main([&] { return backend->is_visible(1); }));
  });
}

TEST_F(GtkBackendTest, MonitorsAndIconSize) {
  drive([&] {
    auto monitors = on_main([&] { return backend->monitors(); });
    // An empty list would pass the loop below without checking anything.
    ASSERT_FALSE(monitors.empty());
    for (const auto& m : monitors) {
      EXPECT_GT(m.width, 0);
      EXPECT_GT(m.height, 0);
      EXPECT_GE(m.scale, 1);
    }
    EXPECT_EQ(on_main([&] { return backend->large_icon_size(); }), 48);
  });
}

TEST_F(GtkBackendTest, TerminationSignalsAskTheCoreForTheExit) {
  drive([&] {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      std::size_t before;
      {
        std::lock_guard lock(sink.mu);
        // Each signal is measured against the count before it, so the requests of the earlier
        // signals do not matter.
        before = static_cast<std::size_t>(sink.exit_requests);
      }
      // The default action of these three signals ends the process, so going on to the next one
      // already shows that the backend has taken them over.
      ASSERT_EQ(::raise(signal_number), 0);
      ASSERT_TRUE(sink.wait_until([&] { return static_cast<std::size_t>(sink.exit_requests) == before + 1; }))
          << "signal " << signal_number;
    }
  });
}

TEST_F(GtkBackendTest, OpenWithSystemRefusesWhatIsNeitherAUrlNorAnAbsolutePath) {
  drive([&] {
    auto st = on_main([&] { return backend->open_with_system("relative/file.txt"); });
    // Must stop the test on success, since `error()` may only be read from a failed result.
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find("relative/file.txt"), std::string::npos);
  });
}

/// Runs an X tool on the test's display; its exit status.
int x_tool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST_F(GtkBackendTest, SaveDialogAnswersThePathChosenOrNothing) {
  if (x_tool("xdotool version") != 0) GTEST_SKIP() << "xdotool is not installed";
  // The process id keeps test processes that run side by side apart; `remove_all` clears what an
  // earlier process with the same id may have left.
  std::string folder = ::testing::TempDir() + "save-dialog-" + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  struct Answer {
    std::mutex mu;
    std::vector<std::optional<std::string>> answers;
  } answer;
  // Returns a copy made under the lock, so callers can count and index it while the dialog's
  // callback may still add to the original.
  auto answers = [&] {
    std::lock_guard lock(answer.mu);
    return answer.answers;
  };
  auto open = [&](const std::string& title) {
    on_main([&, title] {
      platform::SaveDialogOptions options{title, folder, "report.pdf", "PDF", {"pdf"}, std::nullopt};
      // The answer comes after `open` has returned. The callback uses only `answer`, which lives
      // until the end of the test.
      backend->save_dialog(options, [&](std::optional<std::string> path) {
        std::lock_guard lock(answer.mu);
        answer.answers.push_back(std::move(path));
      });
    });
  };
  // The dialog is a window of its own, found by its title; the keys go to it directly.
  // Only a shown dialog takes keys; other tests share the display, so a miss is tried again.
  auto press = [&](const std::string& title, const std::string& key) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      // `^` and `$` make the whole title match, so "Save" does not pick a window named "Save
      // report". `timeout` bounds the search, which would otherwise wait until such a window
      // appears.
      if (x_tool("timeout 30 xdotool search --sync --onlyvisible --limit 1 --name '^" + title +
                 "$' windowfocus --sync key " + key) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  drive([&] {
    open("Download PDF");
    ASSERT_TRUE(press("Download PDF", "Return"));
    ASSERT_TRUE(eventually_true([&] { return answers().size() == 1; }));
    // Return accepts the dialog as it opened, so the path is the suggested folder joined with the
    // suggested name.
    EXPECT_EQ(answers()[0], std::optional<std::string>(folder + "/report.pdf"));

    open("Save");
    ASSERT_TRUE(press("Save", "Escape"));
    ASSERT_TRUE(eventually_true([&] { return answers().size() == 2; }));
    // Cancelling still calls back, with no path; without that call the count would never reach 2.
    EXPECT_EQ(answers()[1], std::nullopt);
  });
  // Also reached when an ASSERT in the body fails, because that leaves only the lambda.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace gtk_test
