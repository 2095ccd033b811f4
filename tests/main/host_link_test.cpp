// The line protocol with a running host: requests and their replies, the notification messages,
// the faults of a host's output, and whole lines under concurrent senders.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "tests/main/host_fixture.h"
#include "tests/support/processes.h"

namespace host_tests {
namespace {

using testing_support::eventually;

// These tests run the shell against a scripted host and check both directions of the line link
// between them. host_steps() sets the script and must come before start_shell(), which sets the
// host going. What the host sends is read by the shell, whose replies land in the host's recorded
// input, while out_ and err_ hold what the shell itself wrote. The steps run in order, so the
// reply to a script's last request often serves as the mark that the earlier lines were handled.
// Checks that something did not happen need such a mark, or a stopped shell, first.
constexpr const char* kReady = "ready http://127.0.0.1:9/";

// `re` goes in without JSON escaping, so only ids that need none can be used. An empty one is the
// reply to a request that had no string id.
std::string reply(const std::string& re) { return "BV_SHELL {\"error\":\"unknown\",\"re\":\"" + re + "\"}"; }

class HostLinkProtocolTest : public HostLinkTest {
 protected:
  /// The id of the host once it is connected (-1 if it never is).
  int connected_host_pid() {
    int pid = -1;
    (void)eventually([&] {
      auto& sidecar = platform::app_state<brovanite::Sidecar>(app());
      // Locked afresh for each attempt and let go between them, so the shell can take the lock to
      // set the child while this waits.
      std::lock_guard lock(sidecar.mu);
      if (sidecar.child) pid = sidecar.child->pid();
      return pid > 0;
    });
    return pid;
  }

  // Counts whole lines equal to `line` in the input recorded so far. A count of 0 proves nothing
  // until a later line has been seen or the shell has stopped.
  std::size_t count_input(const std::string& line) {
    auto input = host_input();
    return static_cast<std::size_t>(std::count(input.begin(), input.end(), line));
  }
};

TEST_F(HostLinkProtocolTest, EveryRequestGetsExactlyOneReply) {
  // Nine of these are answered: "7", "numeric-op", "upper", "empty-op" and "last" by id, and four
  // with an empty one (no id, the number 5, an array, a bare string). Operation names are matched
  // by case, so NOTIFY is unknown. The two known operations, unnotify and badge, get no reply even
  // with an id.
  host_steps({record_input_step(), kReady, "send {\"op\":\"nope\",\"id\":\"7\"}", "send {\"op\":\"nope\"}",
              "send {\"op\":\"nope\",\"id\":5}", "send [1,2]", "send \"text\"",
              "send {\"op\":7,\"id\":\"numeric-op\"}", "send {\"op\":\"NOTIFY\",\"id\":\"upper\"}",
              "send {\"op\":\"\",\"id\":\"empty-op\"}",
              "send {\"op\":\"unnotify\",\"tag\":\"t\",\"id\":\"no-reply-1\"}",
              "send {\"op\":\"badge\",\"count\":3,\"id\":\"no-reply-2\"}", "send {\"id\":\"last\"}"});
  start_shell();
  ASSERT_TRUE(host_received(reply("last")));
  for (const char* re : {"7", "numeric-op", "upper", "empty-op"}) EXPECT_TRUE(host_received(reply(re))) << re;
  // Four requests without a string id.
  ASSERT_TRUE(eventually([&] { return count_input(reply("")) == 4; }));
  // Stopped before the exact counts, so that a second reply to a request could not still be on its
  // way.
  stop_shell();
  EXPECT_EQ(count_input(reply("")), 4u);
  EXPECT_EQ(count_input(reply("7")), 1u);
  EXPECT_EQ(count_input(reply("no-reply-1")) + count_input(reply("no-reply-2")), 0u);
  // Update state + 9 replies.
  EXPECT_EQ(host_input().size(), 10u);
}

TEST_F(HostLinkProtocolTest, LinesThatAreNotMessagesAreEchoed) {
  // A message needs the space after BROVANITE_SHELL. The raw bytes are a bare line feed and a CR
  // LF, which come out as two empty lines because the CR is removed too. A second ready line is
  // plain output once the host is ready.
  host_steps({record_input_step(), kReady, "out plain", "out BROVANITE_SHELL{\"op\":\"nope\",\"id\":\"a\"}",
              "out BROVANITE_SHELL", "raw-out 0a 0d0a", "out BROVANITE_READY http://again/",
              "send {\"id\":\"end\"}"});
  start_shell();
  ASSERT_TRUE(host_received(reply("end")));
  EXPECT_EQ(out_->lines(),
            (std::vector<std::string>{"plain", "BROVANITE_SHELL{\"op\":\"nope\",\"id\":\"a\"}",
                                      "BROVANITE_SHELL", "", "", "BROVANITE_READY http://again/"}));
  EXPECT_EQ(count_input(reply("a")), 0u);
}

TEST_F(HostLinkProtocolTest, JsonCutShortIsDroppedAndTheNextLineRead) {
  // The first request lacks its closing brace.
  host_steps({record_input_step(), kReady, "send {\"op\":\"nope\",\"id\":\"1\"",
              "send {\"op\":\"nope\",\"id\":\"2\"}"});
  start_shell();
  ASSERT_TRUE(host_received(reply("2")));
  stop_shell();
  EXPECT_EQ(count_input(reply("1")), 0u);
  EXPECT_EQ(out_->contents(), "");
}

TEST_F(HostLinkProtocolTest, InvalidUtf8AfterReadinessEndsTheReaderOnly) {
  // The byte c3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so this line is
  // invalid.
  host_steps({record_input_step(), kReady, "out first", "raw-out c328 0a", "out never",
              "send {\"id\":\"after\"}", "wait-line BV_SHELL {\"op\":\"ping\"}",
              "send {\"id\":\"still-connected\"}"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return out_->contents() == "first\n"; }));
  // The host stays connected: lines still reach it, though its messages are no longer read.
  ASSERT_TRUE(eventually([&] { return brovanite::send_to_host(app(), platform::Json{{"op", "ping"}}); }));
  EXPECT_TRUE(host_received("BV_SHELL {\"op\":\"ping\"}"));
  EXPECT_EQ(stop_shell(), 0);
  EXPECT_EQ(out_->contents(), "first\n");
  EXPECT_EQ(count_input(reply("after")) + count_input(reply("still-connected")), 0u);
  EXPECT_TRUE(eventually([] { return zombie_children().empty(); }));
}

TEST_F(HostLinkProtocolTest, AHostThatEndsAfterReadinessIsReapedAtOnce) {
  // The host waits for the update state before it exits, so it cannot end before the shell has
  // written to it.
  host_steps({record_input_step(), kReady, "out bye", "wait-line BV_SHELL {\"op\":\"update\"", "exit 4"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return out_->contents() == "bye\n"; }));
  int pid = -1;
  {
    // The block lets the lock go before the waits below, so shell code that needs it is not held
    // up by the test.
    auto& sidecar = platform::app_state<brovanite::Sidecar>(app());
    std::lock_guard lock(sidecar.mu);
    ASSERT_TRUE(sidecar.child);
    pid = sidecar.child->pid();
  }
  // Reaped while the shell runs on (a zombie would keep its /proc entry), and the exit's stop
  // still finds the host ended.
  EXPECT_TRUE(eventually([&] { return !testing_support::is_unreaped_child(pid); }));
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
  EXPECT_EQ(stop_shell(), 0);
}

TEST_F(HostLinkProtocolTest, AHostWhoseOutputEndsBeforeItDoesIsReapedWhenItEnds) {
  // As a host killed outright: its output is closed before the process has gone.
  host_steps({kReady, "close-out", "sleep 300", "exit 0"});
  start_shell();
  const int pid = connected_host_pid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(eventually([&] { return !testing_support::is_unreaped_child(pid); }));
  EXPECT_EQ(stop_shell(), 0);
}

TEST_F(HostLinkProtocolTest, AKilledHostIsReapedWhileTheShellRunsOn) {
  host_steps({kReady, "ignore-stdin-end"});
  start_shell();
  const int pid = connected_host_pid();
  // This guards the kill below: with a pid of -1 it would signal every process the user may
  // signal.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return !testing_support::is_unreaped_child(pid); }));
  EXPECT_EQ(stop_shell(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator keeps freed memory on purpose
TEST_F(HostLinkProtocolTest, ALongLineLeavesNoMemoryHeld) {
  constexpr std::size_t kLong = 100'000'000;
  host_steps({kReady, "long-line " + std::to_string(kLong), "out after", "flood 1000"});
  // The long line, "after", then "line 1" ... "line 1000".
  constexpr std::size_t kEchoed = kLong + 1 + 6 + 9 * 7 + 90 * 8 + 900 * 9 + 10;
  const std::size_t before = testing_support::resident_bytes();
  start_shell();
  ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(out_->path()) == kEchoed; }, 60s));
  EXPECT_LT(testing_support::resident_bytes(), before + kLong / 2);
}
#endif

TEST_F(HostLinkProtocolTest, AShellOutputNobodyReadsDropsTheEchoNotTheLink) {
  // The shell's standard output: a pipe that is never read.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // Kept open to the end of the test: with no read end left, writes would fail instead of filling
  // the pipe.
  platform::Fd unread(fds[0]);
  out_->restore();
  // Taken after restore(), so the dup2 further down puts back what descriptor 1 held outside the
  // capture.
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);
  ::close(fds[1]);
  // The first flood is about 2.3 MB, far more than the 64 KiB a Linux pipe holds by default. The
  // second comes when the output is already stuck and must not bring another notice.
  host_steps({record_input_step(), kReady, "flood 200000", "send {\"id\":\"after\"}", "flood 10",
              "send {\"id\":\"last\"}"});
  start_shell();
  EXPECT_TRUE(host_received(reply("after")));
  EXPECT_TRUE(host_received(reply("last")));
  EXPECT_EQ(stop_shell(), 0);
  ::dup2(saved, 1);
  ::close(saved);
  // The count comes once the host's output has ended, which the stop brings about.
  EXPECT_TRUE(eventually(
      [&] { return err_->contents().find("lines of the host's output were dropped") != std::string::npos; }));
  const std::string err = err_->contents();
  const std::string notice = "the shell's standard output is not being read";
  // Without this the next check would pass on a missing notice, as find and rfind would both give
  // npos.
  ASSERT_NE(err.find(notice), std::string::npos) << err;
  EXPECT_EQ(err.find(notice), err.rfind(notice));
}

TEST_F(HostLinkProtocolTest, AFloodIsEchoedWholeAndInOrder) {
  constexpr int kLines = 200000;
  host_steps({record_input_step(), kReady, "flood " + std::to_string(kLines), "flood-err 30000",
              "long-line 300000", "send {\"id\":\"after-flood\"}"});
  start_shell();
  ASSERT_TRUE(host_received(reply("after-flood"), 60s));
  // The reply does not show that the echo is complete, so the lines are waited for separately: the
  // flood plus the one long line.
  ASSERT_TRUE(eventually([&] { return out_->lines().size() == kLines + 1; }, 60s));
  std::vector<std::string> lines = out_->lines();
  for (int i = 0; i < kLines; ++i) {
    // An ASSERT, so that one lost line ends the test instead of failing at every line after it.
    ASSERT_EQ(lines[static_cast<std::size_t>(i)], "line " + std::to_string(i + 1));
  }
  EXPECT_EQ(lines.back(), std::string(300000, 'x'));
  // At least, since the shell may add lines of its own; the next check still requires that none
  // came before the host's last one.
  ASSERT_TRUE(eventually([&] { return err_->lines().size() >= 30000; }, 60s));
  EXPECT_EQ(err_->lines()[29999], "line 30000");
}

TEST_F(HostLinkProtocolTest, NotifyIsHeldBackWhileTheUserIsAtAWindow) {
  // Each wait-line holds the host until the test has set the window's state. The keys stand in
  // sorted order, as the shell writes them, whatever order the test builds them in.
  host_steps({record_input_step(), kReady, "wait-line BV_SHELL {\"n\":1,\"op\":\"go\"}",
              "send {\"op\":\"notify\",\"tag\":\"t\",\"title\":\"held back\",\"body\":\"b\"}",
              "send {\"op\":\"notify\",\"tag\":\"t\",\"title\":\"T2\",\"onlyAway\":false}",
              "wait-line BV_SHELL {\"n\":2,\"op\":\"go\"}",
              "send {\"op\":\"notify\",\"tag\":\"t\",\"title\":\"T3\",\"body\":\"while minimised\"}",
              "send {\"op\":\"notify\",\"tag\":\"t\",\"title\":\"\",\"onlyAway\":false}",
              "send {\"op\":\"notify\",\"title\":\"no tag\",\"onlyAway\":false}",
              "send {\"op\":\"notify\",\"tag\":\"t\",\"title\":\"T4\",\"body\":\"b4\",\"onlyAway\":0}"});
  start_shell();
  auto& backend = *shell_->backend;
  ASSERT_TRUE(eventually([&] { return !main_navigations().empty(); }));
  backend.user_focus("main");
  ASSERT_TRUE(brovanite::send_to_host(app(), platform::Json{{"op", "go"}, {"n", 1}}));
  // "held back" was sent before T2, so T2 as the only entry shows that the first was suppressed
  // and not merely late.
  ASSERT_TRUE(eventually([&] { return backend.notifications().size() == 1; }));
  EXPECT_EQ(backend.notifications()[0], (std::pair<std::string, std::string>{"T2", ""}));

  // The only focused window is minimised: the user is away.
  backend.user_minimize("main");
  // Focused again so that the window is both focused and minimised; being away then depends on the
  // minimising alone.
  backend.user_focus("main");
  ASSERT_TRUE(backend.window_record("main")->focused && backend.window_record("main")->minimized);
  ASSERT_TRUE(brovanite::send_to_host(app(), platform::Json{{"op", "go"}, {"n", 2}}));
  // The messages with an empty title and with no tag were sent between T3 and T4, so T4 in third
  // place shows that both were ignored.
  ASSERT_TRUE(eventually([&] { return backend.notifications().size() == 3; }));
  EXPECT_EQ(backend.notifications()[1], (std::pair<std::string, std::string>{"T3", "while minimised"}));
  EXPECT_EQ(backend.notifications()[2], (std::pair<std::string, std::string>{"T4", "b4"}));
}

TEST_F(HostLinkProtocolTest, ConcurrentSendersNeverInterleave) {
  host_steps({record_input_step(), kReady});
  start_shell();
  // The update state must be in first, as the total below counts it: 1 + 8 * 25 = 201 lines.
  ASSERT_TRUE(eventually([&] { return !host_input().empty(); }));
  constexpr int kThreads = 8, kEach = 25;
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      // Lines far larger than a pipe's atomic write.
      for (int i = 0; i < kEach; ++i) {
        // Length and letter both depend on the sender: thread 3 pads with 20003 times 'd'. A piece
        // of another thread's line would therefore show.
        platform::Json m{{"op", "big"},
                         {"from", t},
                         {"n", i},
                         {"pad", std::string(20000 + t, static_cast<char>('a' + t))}};
        if (brovanite::send_to_host(app(), m)) ++sent;
      }
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(sent.load(), kThreads * kEach);
  ASSERT_TRUE(eventually([&] { return host_input().size() == 1 + kThreads * kEach; }, 60s));
  // The next number expected from each sender. Order is kept within a thread, while the threads
  // may come in any order among themselves.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : host_input()) {
    ASSERT_TRUE(line.starts_with("BV_SHELL "));
    auto m = platform::json_parse(std::string_view(line).substr(9));
    ASSERT_TRUE(m) << line.substr(0, 80);
    if ((*m)["op"] != "big") continue;
    int from = (*m)["from"].get<int>();
    EXPECT_EQ((*m)["n"].get<int>(), next[static_cast<std::size_t>(from)]++);
    EXPECT_EQ((*m)["pad"].get<std::string>(), std::string(20000 + from, static_cast<char>('a' + from)));
  }
}

TEST_F(HostLinkProtocolTest, AHostThatStopsReadingBlocksSendersUntilItIsStopped) {
  host_steps({kReady, "stop-reading"});
  start_shell(300ms);
  // Before the host is connected a send can answer false at once, and the senders would finish
  // without ever blocking.
  ASSERT_TRUE(eventually([&] { return !main_navigations().empty(); }));
  std::atomic<int> finished{0};
  std::atomic<int> delivered{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        if (brovanite::send_to_host(app(), platform::Json{{"op", "big"}, {"pad", std::string(200000, 'x')}}))
          ++delivered;
      }
      ++finished;
    });
  }
  // Nothing can finish while the host neither reads nor ends: more than a pipe's worth is waiting.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(finished.load(), 0);
  // The exit still ends: the stuck host is killed once its grace has passed.
  EXPECT_EQ(stop_shell(), 0);
  // Joined only after the stop: the senders are stuck until the host is gone, so joining earlier
  // would hang.
  for (auto& s : senders) s.join();
  EXPECT_EQ(finished.load(), 4);
  // Some bytes may have reached the pipe, but a line not written whole counts as undelivered, so
  // all 16 sends answer false.
  EXPECT_EQ(delivered.load(), 0);
  EXPECT_TRUE(zombie_children().empty());
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
}

}  // namespace
}  // namespace host_tests
