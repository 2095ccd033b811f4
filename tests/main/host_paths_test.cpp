// Where the host is looked for, what it is given, and the port offer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "src/main/host_paths.h"
#include "src/main/host_start.h"
#include "src/main/port_probe.h"

namespace brovanite {
namespace {

class HostPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brovanite-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { (void)std::system(("rm -rf '" + root_ + "'").c_str()); }
  void touch(const std::string& rel) {
    auto parent = platform::path_parent(root_ + "/" + rel);
    ASSERT_TRUE(platform::create_dir_all(*parent));
    ASSERT_TRUE(platform::write_file_replace(root_ + "/" + rel, root_ + "/" + rel + ".tmp", "x"));
  }
  std::string root_;
};

TEST_F(HostPathsTest, DevelopmentLayoutWithoutBuiltPages) {
  HostPaths p = dev_host_paths(root_, std::nullopt);
  EXPECT_EQ(p.host_exe, root_ + "/host/target/debug/dm-host");
  EXPECT_EQ(p.ui_dir, root_ + "/ui");
  EXPECT_EQ(p.remote_dir, std::nullopt);
}

TEST_F(HostPathsTest, DevelopmentLayoutWithBuiltPagesAndRemoteFolder) {
  touch("ui/dist/browser/index.html");
  ASSERT_TRUE(platform::create_dir_all(root_ + "/desktop/brovanite/resources/remote"));
  HostPaths p = dev_host_paths(root_, std::string("/opt/other-host"));
  EXPECT_EQ(p.host_exe, "/opt/other-host");
  EXPECT_EQ(p.ui_dir, root_ + "/ui/dist/browser");
  EXPECT_EQ(p.remote_dir, root_ + "/desktop/brovanite/resources/remote");
}

TEST_F(HostPathsTest, AnIndexEntryOfAnyKindCountsButARemoteFileDoesNot) {
  ASSERT_TRUE(platform::create_dir_all(root_ + "/ui/dist/browser/index.html"));
  touch("desktop/brovanite/resources/remote");
  HostPaths p = dev_host_paths(root_, std::nullopt);
  EXPECT_EQ(p.ui_dir, root_ + "/ui/dist/browser");
  EXPECT_EQ(p.remote_dir, std::nullopt);
}

TEST(HostPaths, EmptyDevelopmentRootGivesRelativePaths) {
  HostPaths p = dev_host_paths("", std::nullopt);
  EXPECT_EQ(p.host_exe, "host/target/debug/dm-host");
  EXPECT_EQ(p.ui_dir, "ui");
  // The host program named by BROVANITE_HOST_BIN is taken unchanged, also when empty.
  EXPECT_EQ(dev_host_paths("", std::string()).host_exe, "");
}

TEST_F(HostPathsTest, InstalledLayoutBesideTheExecutable) {
  auto p = installed_host_paths(root_ + "/brovanite");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host_exe, root_ + "/brovanite-host");
  EXPECT_EQ(p->ui_dir, root_ + "/ui");
  EXPECT_EQ(p->remote_dir, std::nullopt);
  ASSERT_TRUE(platform::create_dir_all(root_ + "/remote"));
  EXPECT_EQ(installed_host_paths(root_ + "/brovanite")->remote_dir, root_ + "/remote");
}

TEST(HostPaths, InstalledLayoutNeedsAFolder) {
  auto p = installed_host_paths("/");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, "no executable folder");
}

TEST(HostPaths, LocateFollowsTheDevelopmentRootVariable) {
  ::setenv("BROVANITE_DEV_ROOT", "", 1);
  ::unsetenv("BROVANITE_HOST_BIN");
  EXPECT_EQ(locate_host()->host_exe, "host/target/debug/dm-host");
  ::unsetenv("BROVANITE_DEV_ROOT");
  ::setenv("BROVANITE_HOST_BIN", "/ignored/without/a/root", 1);
  auto installed = locate_host();
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->host_exe, *platform::path_parent(*platform::current_exe_path()) + "/brovanite-host");
  ::unsetenv("BROVANITE_HOST_BIN");
}

TEST(HostEnvironment, InItsOrderAndRemoteOnlyWhenPresent) {
  HostPaths p{"/h", "/ui", std::string("/remote")};
  using Env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(host_environment(p, "4630"), (Env{{"BROVANITE_REMOTE_DIR", "/remote"},
                                              {"BROVANITE_UI_DIR", "/ui"},
                                              {"BROVANITE_EXIT_WITH_STDIN", "1"},
                                              {"BROVANITE_SHELL", "1"},
                                              {"PORT", "4630"}}));
  p.remote_dir.reset();
  EXPECT_EQ(host_environment(p, "0"), (Env{{"BROVANITE_UI_DIR", "/ui"},
                                           {"BROVANITE_EXIT_WITH_STDIN", "1"},
                                           {"BROVANITE_SHELL", "1"},
                                           {"PORT", "0"}}));
}

/// A listener on 127.0.0.1 at `port` (0: any free port), bound as servers bind when `reuse`;
/// answers the descriptor and the port.
std::pair<platform::Fd, std::uint16_t> listen_on(std::uint16_t port, bool reuse = false) {
  platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int on = 1;
  if (reuse && ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 1) != 0)
    return {};
  socklen_t len = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  return {std::move(fd), ntohs(addr.sin_port)};
}

TEST(PortProbe, TakenPortIsNotFreeAndIsLetGoAfterTheProbe) {
  auto [held, port] = listen_on(0);
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(loopback_port_free(port));
  held.reset();
  EXPECT_TRUE(loopback_port_free(port));
  // The probe's own listener is closed again: the port can be bound right after.
  auto [again, same] = listen_on(port);
  EXPECT_TRUE(again.valid());
}

/// Leaves `port`'s side of a finished connection in TIME-WAIT, as a host that closed its
/// connections and ended does; answers whether that state was seen.
bool leave_time_wait(std::uint16_t port, platform::Fd listener) {
  platform::Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  platform::Fd served(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  served.reset();  // the server closes first: its end is the one that waits
  char byte;
  (void)::recv(client.get(), &byte, 1, 0);  // the server's end of stream
  client.reset();
  listener.reset();
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  for (int i = 0; i < 500; ++i) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local.ends_with(wanted) && state == "06") return true;  // 06: TIME_WAIT
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(PortProbe, PortHeldOnlyByClosingConnectionsIsFree) {
  // The host's server binds as servers do; the connections it closed inherit that, and only then
  // does the system let another socket bind beside them.
  auto [listener, port] = listen_on(0, /*reuse=*/true);
  ASSERT_TRUE(listener.valid());
  ASSERT_TRUE(leave_time_wait(port, std::move(listener)));
  // A bind without SO_REUSEADDR is refused now...
  EXPECT_FALSE(listen_on(port).first.valid());
  // ...but the port is free for a server, and so for the host.
  EXPECT_TRUE(loopback_port_free(port));
}

TEST(PortProbe, OffersZeroWhenTheHostPortIsTaken) {
  auto [held, port] = listen_on(kHostPort);
  // Whether this test or some other program holds it, the port is taken now.
  (void)port;
  if (!held.valid()) GTEST_SKIP() << "127.0.0.1:4630 is in use by another program; the offer is 0 then too";
  EXPECT_EQ(host_port_offer(), "0");
}

}  // namespace
}  // namespace brovanite
