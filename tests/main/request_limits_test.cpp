// Requests when threads are scarce. Each case runs in a child process as a user of its own whose
// number of threads is limited (as `ulimit -u` does), so a shell that starts threads without bound
// meets that limit and never the machine's. Needs root to change user; skipped otherwise.
#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/base/json.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "src/main/request_workers.h"
#include "tests/main/host_fixture.h"

namespace host_tests {
namespace {

using testing_support::eventually;

constexpr const char* kReady = "ready http://127.0.0.1:9/";

std::size_t thread_count() {
  std::size_t n = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(tasks)) n += entry->d_name[0] != '.';
    ::closedir(tasks);
  }
  return n;
}

/// Runs the disabled case `LimitedThreads.DISABLED_<name>` of this program in a child process as
/// a user that owns no other process, allowed `threads` threads in all (its host's included).
void run_as_limited_user(const std::string& name, rlim_t threads) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing to a second user needs root";
  // A user id of its own per run, so parallel runs do not share one count.
  const auto id = static_cast<uid_t>(61000 + ::getpid() % 4000);
  const std::string filter = "--gtest_filter=LimitedThreads.DISABLED_" + name;
  ::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{threads, threads};
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &limit) != 0) {
      ::_exit(3);
    }
    ::execl("/proc/self/exe", "limited", "--gtest_also_run_disabled_tests", filter.c_str(), nullptr);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the limited run failed (its output is above)";
}

TEST(RequestLimits, AFloodOfRequestsToAHostThatDoesNotReadIsServedOnBoundedThreads) {
  run_as_limited_user("AFloodOfRequestsToAHostThatDoesNotReadIsServedOnBoundedThreads", 200);
}

TEST(RequestLimits, NoThreadForARequestStopsTheHostAndSaysSo) {
  run_as_limited_user("NoThreadForARequestStopsTheHostAndSaysSo", 200);
}

using LimitedThreads = HostLinkTest;

TEST_F(LimitedThreads, DISABLED_AFloodOfRequestsToAHostThatDoesNotReadIsServedOnBoundedThreads) {
  constexpr int kRequests = 10000;
  host_steps({record_input_step(), kReady, "wait-line BV_SHELL {\"op\":\"update\"", "pause-reading 3000",
              "send-requests " + std::to_string(kRequests), "send {\"id\":\"end\"}"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return !host_input().empty(); }));
  const std::size_t before = thread_count();
  std::size_t most = before;
  // Replies are held up while the host does not read, then all come.
  ASSERT_TRUE(eventually(
      [&] {
        most = std::max(most, thread_count());
        return host_input().size() == 2 + kRequests;
      },
      120s));
  EXPECT_LE(most, before + brovanite::kRequestWorkers + 4);
  std::vector<std::string> input = host_input();
  std::sort(input.begin() + 1, input.end());
  for (std::size_t i = 1; i < input.size(); ++i) ASSERT_NE(input[i], input[i - 1]) << "two replies";
  EXPECT_TRUE(std::binary_search(input.begin() + 1, input.end(),
                                 std::string("BV_SHELL {\"error\":\"unknown\",\"re\":\"end\"}")));
  EXPECT_EQ(stop_shell(), 0);
}

TEST_F(LimitedThreads, DISABLED_NoThreadForARequestStopsTheHostAndSaysSo) {
  host_steps(
      {record_input_step(), kReady, "wait-line BV_SHELL {\"op\":\"go\"}", "send {\"id\":\"starved\"}"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return !host_input().empty(); }));
  // From here this user can start no thread at all (the soft limit is below what it runs).
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &limit), 0);
  const rlimit none{1, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
  ASSERT_TRUE(brovanite::send_to_host(app(), platform::Json{{"op", "go"}}));
  const bool stopped = eventually(
      [&] {
        auto& sidecar = platform::app_state<brovanite::Sidecar>(app());
        std::lock_guard lock(sidecar.mu);
        return !sidecar.child.has_value();
      },
      60s);
  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
  EXPECT_TRUE(stopped);
  EXPECT_NE(err_->contents().find("the host's requests cannot be served"), std::string::npos);
  EXPECT_FALSE(brovanite::send_to_host(app(), platform::Json{{"op", "late"}}));
  EXPECT_EQ(stop_shell(), 0);
}

}  // namespace
}  // namespace host_tests
