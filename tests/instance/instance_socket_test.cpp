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

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Socket paths are short (108 bytes): a short folder name per test.
    static int counter = 0;
    runtime_ = fs::temp_directory_path() / ("bvi-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(runtime_); }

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
    std::string path = (runtime_ / "brovanite" / "com.example.test.sock").string();
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  bool wait_received(std::size_t n) {
    std::unique_lock lock(mu_);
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
  auto claim = claim_instance(*instance_socket_dir(), "com.example.test", {{"prog", "brovanite://space/abc"}, "/work"},
                              [](SecondLaunch) { ADD_FAILURE() << "the second launch must not listen"; });
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->server, nullptr);
  ASSERT_TRUE(wait_received(1));
  EXPECT_EQ(received_[0].args, (std::vector<std::string>{"prog", "brovanite://space/abc"}));
  EXPECT_EQ(received_[0].cwd, "/work");
  struct stat st{};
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
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  auto server = primary();
  EXPECT_NE(server, nullptr);
}

TEST_F(InstanceTest, GarbageHugeAndCutMessagesAreDroppedAndTheServerGoesOn) {
  auto server = primary();
  send_raw("not json\n");
  send_raw("{\"args\": [1], \"cwd\": \"/\"}\n");
  send_raw(std::string(kInstanceMessageLimit + 10, 'x'));
  send_raw("{\"args\": [\"prog\"], \"cw");  // closed mid-message
  send_raw(encode_second_launch({{"prog", "last"}, "/"}));
  ASSERT_TRUE(wait_received(1));
  std::lock_guard lock(mu_);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.back(), "last");
}

TEST_F(InstanceTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto server = primary();
  ::chmod(runtime_.c_str(), 0755);
  ::chmod((runtime_ / "brovanite").c_str(), 0755);
  ::chmod((runtime_ / "brovanite" / "com.example.test.sock").c_str(), 0666);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setuid(65534) != 0) ::_exit(2);
    send_raw(encode_second_launch({{"prog", "intruder"}, "/"}));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  send_raw(encode_second_launch({{"prog", "own"}, "/"}));
  ASSERT_TRUE(wait_received(1));
  std::lock_guard lock(mu_);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.back(), "own");
}

TEST_F(InstanceTest, AFolderOthersMayEnterIsRefused) {
  fs::create_directories(runtime_ / "brovanite");
  ::chmod((runtime_ / "brovanite").c_str(), 0755);
  auto dir = instance_socket_dir();
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message.find("not a private folder"), std::string::npos);
}
