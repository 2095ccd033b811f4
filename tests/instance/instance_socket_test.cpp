// One running instance per user: hand-over, stale sockets, bad peers and bad messages.
#include "platform/plugins/instance/instance_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Gives each test its own runtime folder and a place to collect hand-overs. The server's callback
// appends to received_ under mu_ and signals cv_, and a test waits on both through wait_received
// before it looks at the messages.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Socket paths are short (108 bytes): a short folder name per test.
    static int counter = 0;
    // The process id keeps test processes that run at the same time apart, and the counter does so
    // for the tests within one process, as in "bvi-4711-2".
    runtime_ =
        fs::temp_directory_path() / ("bvi-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(runtime_); }

  // Claims the instance as the first launch and hands the server to the test. The callback
  // captures the fixture, so the server must not outlive it; a local variable in the test body is
  // destroyed before TearDown and before the members.
  std::unique_ptr<InstanceServer> primary() {
    auto dir = instance_socket_dir();
    EXPECT_TRUE(dir) << dir.error().message;
    auto claim = claim_instance(*dir, "com.example.test", {{"prog"}, "/"}, [this](SecondLaunch l) {
      std::lock_guard lock(mu_);
      received_.push_back(std::move(l));
      cv_.notify_all();
    });
    EXPECT_TRUE(claim && claim->server);
    return claim ? std::move(claim->server) : nullptr;
  }

  /// Sends raw bytes as another launch would, then closes.
  void send_raw(const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Spells out the path by hand: it has to match the folder and file name that
    // instance_socket_dir and claim_instance arrive at for this id.
    std::string path = (runtime_ / "brovanite" / "com.example.test.sock").string();
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  bool wait_received(std::size_t n) {
    std::unique_lock lock(mu_);
    // The predicate is checked before sleeping, so a message that came before the call is not
    // missed. It accepts more than n messages, which is why tests that expect exactly one check
    // the size afterwards.
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() >= n; });
  }

  fs::path runtime_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<SecondLaunch> received_;
};

}  // namespace

TEST_F(InstanceTest, ASecondLaunchHandsItsArgumentsAndFolderToTheFirst) {
  auto server = primary();
  // Uses the same folder and id as the first launch while that server is alive. A null server in a
  // successful claim is how the caller learns that its arguments were handed over.
  auto claim =
      claim_instance(*instance_socket_dir(), "com.example.test", {{"prog", "brovanite://space/abc"}, "/work"},
                     [](SecondLaunch) { ADD_FAILURE() << "the second launch must not listen"; });
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->server, nullptr);
  ASSERT_TRUE(wait_received(1));
  EXPECT_EQ(received_[0].args, (std::vector<std::string>{"prog", "brovanite://space/abc"}));
  EXPECT_EQ(received_[0].cwd, "/work");
  struct stat st {};
  ASSERT_EQ(::stat((runtime_ / "brovanite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
  auto dir = instance_socket_dir();
  ASSERT_TRUE(dir);
  // Bound and closed without removing the file, as a crash leaves it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string path = *dir + "/com.example.test.sock";
  std::strcpy(a.sun_path, path.c_str());
  // Binding creates the socket file, and closing the descriptor does not remove it. The file then
  // exists with nobody listening behind it.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  auto server = primary();
  EXPECT_NE(server, nullptr);
}

TEST_F(InstanceTest, GarbageHugeAndCutMessagesAreDroppedAndTheServerGoesOn) {
  auto server = primary();
  send_raw("not json\n");
  send_raw("{\"args\": [1], \"cwd\": \"/\"}\n");
  // Goes past the limit without any line end, so the server cannot wait for the end of the message
  // before it gives up.
  send_raw(std::string(kInstanceMessageLimit + 10, 'x'));
  send_raw("{\"args\": [\"prog\"], \"cw");  // closed mid-message
  // The one valid message comes last: its arrival shows that the server still accepts connections
  // after the four bad ones, and the size check shows that none of those was delivered.
  send_raw(encode_second_launch({{"prog", "last"}, "/"}));
  ASSERT_TRUE(wait_received(1));
  std::lock_guard lock(mu_);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.back(), "last");
}

TEST_F(InstanceTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The modes set after this open the folders and the socket to everyone. Otherwise the file
  // permissions would already stop the other user, and the server's own check of its peer would
  // not be reached.
  auto server = primary();
  ::chmod(runtime_.c_str(), 0755);
  ::chmod((runtime_ / "brovanite").c_str(), 0755);
  ::chmod((runtime_ / "brovanite" / "com.example.test.sock").c_str(), 0666);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 2 reports that the user could not be switched. The child leaves through _exit, so
    // it runs neither the fixture's clean-up nor the rest of the tests.
    if (::setuid(65534) != 0) ::_exit(2);
    send_raw(encode_second_launch({{"prog", "intruder"}, "/"}));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A message from the server's own user follows, so the test has something to wait for instead of
  // guessing how long a refusal takes.
  send_raw(encode_second_launch({{"prog", "own"}, "/"}));
  ASSERT_TRUE(wait_received(1));
  std::lock_guard lock(mu_);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.back(), "own");
}

// The folder exists beforehand with mode 0755, and the call has to report that rather than tighten
// the mode and go on.
TEST_F(InstanceTest, AFolderOthersMayEnterIsRefused) {
  fs::create_directories(runtime_ / "brovanite");
  ::chmod((runtime_ / "brovanite").c_str(), 0755);
  auto dir = instance_socket_dir();
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message.find("not a private folder"), std::string::npos);
}

TEST_F(InstanceTest, ASecondLaunchHandsOverAnyArgumentListTheSystemAllows) {
  auto server = primary();
  // Past what a hand-over once held (1 MiB): sixteen arguments of the longest length Linux allows
  // for one (128 KiB), and one of control characters, which the message writes six bytes each.
  std::vector<std::string> args{"prog"};
  // Each argument has 131071 characters, which with its closing NUL makes exactly 128 KiB. The
  // sixteen together are 2097136 bytes, and the different letters would reveal a mixed-up order.
  for (int i = 0; i < 16; ++i) args.push_back(std::string((128 << 10) - 1, static_cast<char>('a' + i)));
  // Grows from 102400 characters to 614400 bytes in the message, at six bytes each.
  args.push_back(std::string(100 << 10, '\x01'));
  auto claim = claim_instance(*instance_socket_dir(), "com.example.test", {args, "/work"},
                              [](SecondLaunch) { ADD_FAILURE() << "the second launch must not listen"; });
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->server, nullptr);
  // The text after the check is evaluated only when the check fails, which is when
  // hand_over_failed holds a value to dereference.
  EXPECT_FALSE(claim->hand_over_failed) << *claim->hand_over_failed;
  ASSERT_TRUE(wait_received(1));
  // Compared inside EXPECT_TRUE, so a failure does not print megabytes of arguments.
  EXPECT_TRUE(received_[0].args == args);
}

TEST_F(InstanceTest, AHandOverTheRunningInstanceDoesNotTakeIsAFailureNotANewInstance) {
  auto dir = instance_socket_dir();
  ASSERT_TRUE(dir);
  struct Case {
    const char* what;
    std::string answer;  // what the listener answers before it closes
  };
  for (const Case& c : {Case{"closes", ""}, Case{"refuses", "no\n"}, Case{"mumbles", "okay\n"}}) {
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = *dir + "/com.example.test.sock";
    std::strcpy(a.sun_path, path.c_str());
    ::unlink(path.c_str());
    // The unlink before this is needed from the second case on: bind fails when the previous
    // round's socket file is still there.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening starts before the thread and the claim, so the claim can connect even if the peer
    // has not reached accept yet.
    ASSERT_EQ(::listen(listener, 4), 0);
    std::thread peer([&] {
      int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      std::string got;
      char buf[256];
      ssize_t n;
      // Reads up to the line end that closes a message before answering, so each case differs only
      // in the answer.
      while (got.find('\n') == std::string::npos && (n = ::recv(conn, buf, sizeof buf, 0)) > 0)
        got.append(buf, n);
      (void)!::send(conn, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
      ::close(conn);
    });
    auto claim = claim_instance(*dir, "com.example.test", {{"prog", "brovanite://x"}, "/"},
                                [](SecondLaunch) { ADD_FAILURE() << "the launch must not listen"; });
    // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
    // thread that is still joinable ends the process.
    peer.join();
    ::close(listener);
    ASSERT_TRUE(claim) << c.what;
    EXPECT_EQ(claim->server, nullptr) << c.what;
    EXPECT_TRUE(claim->hand_over_failed) << c.what;
  }
}

TEST_F(InstanceTest, WithoutARuntimeFolderTheSocketLivesInTheUsersCache) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_CACHE_HOME", (runtime_ / "cache").c_str(), 1);
  auto dir = instance_socket_dir();
  ASSERT_TRUE(dir) << dir.error().message;
  // Neither the cache folder nor the one inside it existed, so the call has created both.
  EXPECT_EQ(*dir, (runtime_ / "cache" / "brovanite-instance").string());
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A relative cache folder counts as unset: the home folder's .cache is used.
  ::setenv("XDG_CACHE_HOME", "cache", 1);
  ::setenv("HOME", (runtime_ / "home").c_str(), 1);
  dir = instance_socket_dir();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, (runtime_ / "home" / ".cache" / "brovanite-instance").string());
  // A cache folder that others may write to is refused: they could replace the socket's folder.
  ::setenv("XDG_CACHE_HOME", (runtime_ / "shared").c_str(), 1);
  fs::create_directories(runtime_ / "shared");
  ::chmod((runtime_ / "shared").c_str(), 0777);
  EXPECT_FALSE(instance_socket_dir());
}

TEST_F(InstanceTest, AnotherUserCannotSwitchSingleInstanceOffThroughTheTemporaryFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr uid_t kUser = 65533;
  constexpr uid_t kIntruder = 65534;
  // The intruder creates the folder that a launch without XDG_RUNTIME_DIR once used.
  const std::string trap = "/tmp/brovanite-" + std::to_string(kUser);
  // A folder left behind by an aborted run would make the mkdir below fail.
  fs::remove_all(trap);
  ASSERT_EQ(::mkdir(trap.c_str(), 0700), 0);
  ASSERT_EQ(::chown(trap.c_str(), kIntruder, kIntruder), 0);
  const fs::path home = runtime_ / "home";
  // The chmod after this lets the unprivileged user pass through runtime_, which SetUp closed to
  // all but its owner, to reach the home folder.
  fs::create_directories(home);
  ::chmod(runtime_.c_str(), 0755);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", home.c_str(), 1);
    // The group is changed first, since after setuid the process no longer has the right to change
    // it. Exit code 2 stands for a failed switch, and 1 for a folder that is missing or outside
    // the home folder.
    if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(2);
    auto dir = instance_socket_dir();
    ::_exit(dir && dir->starts_with(home.string() + "/") ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::remove_all(trap);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
