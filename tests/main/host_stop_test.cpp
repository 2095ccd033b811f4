// Stopping the host, and the deep links around its readiness.
#include <atomic>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "src/link/host_stop.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "src/main/deep_links.h"
#include "src/windows/registry.h"
#include "tests/main/host_fixture.h"

namespace host_tests {
namespace {

using testing_support::eventually;
using Clock = std::chrono::steady_clock;

constexpr const char* kReady = "ready http://127.0.0.1:9/";

// Cases script the host with host_steps before the shell starts, since the steps are what the host
// process then acts out.
class HostStopTest : public HostLinkTest {
 protected:
  /// Starts a host that is connected once this returns.
  void start_connected(std::vector<std::string> steps, std::chrono::milliseconds grace = 6s) {
    // Recording goes first so that host_input() also holds the first line the shell sends, which
    // the wait below depends on.
    steps.insert(steps.begin(), record_input_step());
    host_steps(steps);
    start_shell(grace);
    ASSERT_TRUE(eventually([&] { return !host_input().empty(); }));
  }
  // Measures how long stop_host blocks its caller; the cases compare this with the grace to tell a
  // host that ended by itself from one that was killed.
  std::chrono::milliseconds timed_stop(std::chrono::milliseconds grace) {
    auto begin = Clock::now();
    brovanite::stop_host(app(), grace);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
  }
  std::vector<std::string> pending_links() {
    auto& pending = platform::app_state<brovanite::PendingLinks>(app());
    // The test thread polls this list while the shell's main thread may be changing it, so the
    // copy is made under the lock.
    std::lock_guard lock(pending.mu);
    return pending.links;
  }
};

TEST_F(HostStopTest, AHostThatEndsWithItsInputStopsAtOnce) {
  start_connected({kReady});
  // Finishing in under half of the 6 s grace shows that the stop returned when the host ended and
  // did not sit out the grace.
  EXPECT_LT(timed_stop(6s), 3s);
  EXPECT_TRUE(zombie_children().empty());
  // Final: no host any more, nothing is written, and a second stop returns at once.
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
  EXPECT_EQ(brovanite::write_to_host(app(), platform::Json{{"op", "late"}}), brovanite::HostSend::NoHost);
  EXPECT_LT(timed_stop(6s), 1s);
  // The single line is the one start_connected waited for, so neither "late" message got through.
  EXPECT_EQ(host_input().size(), 1u);
}

TEST_F(HostStopTest, AHostThatIgnoresTheEndOfItsInputIsKilledAfterTheGrace) {
  start_connected({kReady, "ignore-stdin-end"});
  auto took = timed_stop(300ms);
  // The lower bound proves that the host got its whole grace; the upper one leaves room for the
  // kill and for collecting the child.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(zombie_children().empty());
}

TEST_F(HostStopTest, TheRealGraceIsSixSeconds) {
  start_connected({kReady, "ignore-stdin-end"});
  // Using the real constant pins its value: a grace shortened below 6 s fails here even though the
  // other cases pass their own.
  auto took = timed_stop(brovanite::kHostStopGrace);
  EXPECT_GE(took, 6s);
  EXPECT_LT(took, 15s);
  EXPECT_TRUE(zombie_children().empty());
}

TEST_F(HostStopTest, TheInstallHookStopsTheHostAndCanBeCalledAgain) {
  start_connected({kReady});
  auto hook = brovanite::stop_host_before_install(app());
  hook();
  // Checked between the two calls, because the host must already be gone when the first call
  // returns.
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
  hook();
  EXPECT_TRUE(zombie_children().empty());
}

TEST_F(HostStopTest, StopBeforeReadinessLeavesTheHostAlone) {
  // This host prints a line but never a ready line, so it runs without ever becoming connected.
  host_steps({"out waiting"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return out_->contents() == "waiting\n"; }));
  // The limit is far below the 6 s grace, so a stop that waited for this unconnected host would
  // fail.
  EXPECT_LT(timed_stop(6s), 1s);
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
}

TEST_F(HostStopTest, TheExitSavesTheWindowsAndStopsTheHost) {
  start_connected({kReady});
  ASSERT_TRUE(eventually([&] { return !main_navigations().empty(); }));
  EXPECT_EQ(stop_shell(), 0);
  EXPECT_TRUE(platform::path_exists(path("data/windows.json")));
  EXPECT_TRUE(brovanite::state_windows(app()).exiting);
  EXPECT_TRUE(zombie_children().empty());
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
}

TEST_F(HostStopTest, LinksQueuedBeforeReadinessReachTheHostFirstInOrder) {
  host_steps({record_input_step(), kReady});
  // With no host running, links can only pile up, which makes the queue's content predictable
  // before the host starts.
  start_shell_without_host();
  shell_->on_main([&] {
    brovanite::handle_deep_link(app(), "brovanite://space/one");
    brovanite::handle_deep_link(app(), "brovanite://two");
    brovanite::handle_deep_link(app(), "Brovanite://ignored");
    brovanite::handle_deep_link(app(), "brovanite:/ignored");
    brovanite::handle_deep_link(app(), "brovanite:");
    brovanite::handle_deep_link(app(), "brovanite://");
  });
  ASSERT_TRUE(eventually([&] {
    return pending_links() ==
           std::vector<std::string>{"brovanite://space/one", "brovanite://two", "brovanite://"};
  }));
  // A link queued while no host runs brings "main" forward.
  EXPECT_TRUE(eventually([&] { return shell_->backend->window_record("main")->focused; }));
  start_host_now();
  // Four lines are the three queued links and the first update message.
  ASSERT_TRUE(eventually([&] { return host_input().size() >= 4; }));
  std::vector<std::string> input = host_input();
  EXPECT_EQ(input[0], "BV_SHELL {\"front\":\"main\",\"op\":\"open\",\"url\":\"brovanite://space/one\"}");
  EXPECT_EQ(input[1], "BV_SHELL {\"front\":\"main\",\"op\":\"open\",\"url\":\"brovanite://two\"}");
  EXPECT_EQ(input[2], "BV_SHELL {\"front\":\"main\",\"op\":\"open\",\"url\":\"brovanite://\"}");
  // The update comes fourth, so the queue is emptied before the shell's own first message goes
  // out.
  EXPECT_TRUE(input[3].starts_with("BV_SHELL {\"op\":\"update\""));
  EXPECT_TRUE(pending_links().empty());
}

TEST_F(HostStopTest, NoLinkIsLeftQueuedAroundReadiness) {
  host_steps({record_input_step(), kReady});
  start_shell_without_host();
  constexpr int kLinks = 400;
  std::atomic<bool> go{false};
  // The producer spins until released, so that its links are posted while the host is starting and
  // some can meet the switch from queueing to sending.
  std::thread producer([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kLinks; ++i) {
      (void)platform::send_to_event_loop(
          app(), [this, i] { brovanite::handle_deep_link(app(), "brovanite://n/" + std::to_string(i)); });
      // 400 links give 50 pauses of at least 200 us, which stretches the posting over 10 ms or
      // more instead of one burst.
      if (i % 8 == 0) std::this_thread::sleep_for(200us);
    }
  });
  go = true;
  start_host_now();
  producer.join();
  ASSERT_TRUE(eventually(
      [&] {
        std::size_t opens = 0;
        // The comparison adds 1 for a line with an open message and 0 for others, such as the
        // update.
        for (const auto& l : host_input()) opens += l.find("\"op\":\"open\"") != std::string::npos;
        return opens == kLinks;
      },
      60s));
  shell_->on_main([] {});  // every posted link has been handled
  EXPECT_TRUE(pending_links().empty());
  // A total of 400 could still hide one link lost and another sent twice, so each number is ticked
  // off once. Order is not checked here.
  std::vector<bool> seen(kLinks, false);
  for (const auto& l : host_input()) {
    auto at = l.find("brovanite://n/");
    if (at == std::string::npos) continue;
    int n = std::stoi(l.substr(at + 14));
    EXPECT_FALSE(seen[static_cast<std::size_t>(n)]) << n;
    seen[static_cast<std::size_t>(n)] = true;
  }
}

TEST_F(HostStopTest, ANewLinkGoesToTheFrontWindow) {
  start_connected({kReady});
  ASSERT_TRUE(eventually([&] { return !main_navigations().empty(); }));
  shell_->on_main([&] { brovanite::handle_deep_link(app(), "brovanite://space/abc"); });
  EXPECT_TRUE(
      host_received("BV_SHELL {\"front\":\"main\",\"op\":\"open\",\"url\":\"brovanite://space/abc\"}"));
  EXPECT_TRUE(pending_links().empty());
}

TEST_F(HostStopTest, TheNewUrlEventTakesOnlyWholeArraysOfUrls) {
  // Without a host, accepted links stay in the queue, where the test can read them.
  start_shell_without_host();
  shell_->on_main([&] {
    // One element that is not a string rejects the whole array, including the good link before it.
    // Text after the closing bracket does the same further down.
    brovanite::on_deep_link_event(app(), "[\"brovanite://ok\", 5]");
    brovanite::on_deep_link_event(app(), "[]");
    brovanite::on_deep_link_event(app(), "\"brovanite://x\"");
    brovanite::on_deep_link_event(app(), "[\"brovanite://ok\"] x");
    brovanite::on_deep_link_event(app(), "[\"not a url\"]");
    // Spaces around the array are accepted, the capital in "A/b" is kept, and the https address is
    // passed over without spoiling the link beside it.
    brovanite::on_deep_link_event(app(), " [\"brovanite://A/b\", \"https://ignored.example/\"] ");
  });
  // Only the last event is whole; once its link is queued, the earlier ones have been dropped.
  EXPECT_TRUE(eventually([&] { return pending_links() == std::vector<std::string>{"brovanite://A/b"}; }));
}

}  // namespace
}  // namespace host_tests
