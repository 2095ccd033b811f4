// Self-update of an installed copy, end to end: version A is built to ask a local HTTPS release
// server for its updates and installed from its package; make-release.sh builds, signs and
// describes version B on that server; the running A finds B, and the host's "update-install" has
// it install B through dpkg and start again as B.
//
// Both versions are built in one extra build tree kept under the main build tree
// (packaging-e2e/tree), so that later runs rebuild only what the version and the port change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/packaging/deb_kit.h"
#include "tests/packaging/host_probe.h"
#include "tests/packaging/release_site.h"

namespace package_testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* kVersionA = "1.0.0";
constexpr const char* kVersionB = "1.1.0";
constexpr auto kBuildLimit = 840s;
// The test CA's names, and its file in the system's store, fixed so that a killed run is cleaned up
// by the next one.
constexpr const char* kCaName = "Brovanite packaging test";
constexpr const char* kTrustFile = "/usr/local/share/ca-certificates/brovanite-packaging-test-ca.crt";

// The cmake settings of the extra tree: the main tree's tools, no tests, and the local server
// with the test key as the update site.
std::vector<std::string> configure_command(const std::string& tree_dir, int port, const std::string& pubkey) {
  return {BROVANITE_PKG_CMAKE, "-S", tree().source, "-B", tree_dir, "-G", BROVANITE_PKG_GENERATOR,
          "-DCMAKE_MAKE_PROGRAM=" BROVANITE_PKG_MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" BROVANITE_PKG_C_COMPILER,
          "-DCMAKE_CXX_COMPILER=" BROVANITE_PKG_CXX_COMPILER,
          // Optimised like a release, without the debug information that the package strips anyway.
          "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG",
          "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DBROVANITE_TESTS=OFF", "-DBROVANITE_BENCH=OFF",
          "-DBROVANITE_FUZZ=OFF", "-DBROVANITE_SANITIZE=OFF", "-DBROVANITE_GTK=ON",
          "-DBROVANITE_UPDATE_HOST=127.0.0.1:" + std::to_string(port), "-DBROVANITE_UPDATE_PUBKEY=" + pubkey,
          std::string("-DBROVANITE_APP_VERSION=") + kVersionA};
}

class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = packaging_unavailable()) GTEST_SKIP() << *reason;
  }
};

TEST_F(SelfUpdate, InstalledCopyInstallsANewerReleaseThroughDpkgAndRestartsAsIt) {
  TempDir work("brovanite-update-e2e");
  std::string log;
  const auto pki = make_pki(work, kCaName, log);
  ASSERT_TRUE(pki) << "openssl failed:\n" << log;
  ReleaseServer server(*pki, work);
  ASSERT_GT(server.port(), 0) << server.log();

  const std::string key = work.file("release.key");
  const std::string pub = work.file("release.pub");
  const Outcome keys = run({"minisign", "-G", "-W", "-p", pub, "-s", key});
  ASSERT_EQ(keys.status, 0) << keys.output;
  const std::string pubkey = trim(run({"base64", "-w0", pub}).output);

  // Version A, asking the local server for updates.
  const std::string tree_dir = tree().build + "/packaging-e2e/tree";
  const Outcome configured = run(configure_command(tree_dir, server.port(), pubkey), {}, kBuildLimit);
  ASSERT_EQ(configured.status, 0) << configured.output;
  const Outcome built =
      run({BROVANITE_PKG_CMAKE, "--build", tree_dir, "--target", "brovanite-deb-programs"}, {}, kBuildLimit);
  ASSERT_EQ(built.status, 0) << built.output;
  const auto deb_a = make_deb(tree_dir, work.file("a"), log);
  ASSERT_TRUE(deb_a) << log;

  // Version B, published as a release.
  const Outcome released =
      run({tree().source + "/packaging/make-release.sh", kVersionB, key, server.url_base()},
          {system_path().front(),
           {"BROVANITE_RELEASE_BUILD_DIR", tree_dir},
           {"BROVANITE_RELEASE_OUT", server.folder()},
           {"BROVANITE_RELEASE_NOTES", "Second test release"}},
          kBuildLimit);
  ASSERT_EQ(released.status, 0) << released.output;
  const auto manifest = nlohmann::json::parse(read_file(server.folder() + "/latest.json"), nullptr, false);
  ASSERT_TRUE(manifest.is_object()) << read_file(server.folder() + "/latest.json");
  EXPECT_EQ(manifest.value("version", ""), kVersionB);
  EXPECT_EQ(manifest.value("notes", ""), "Second test release");
  EXPECT_TRUE(manifest.contains("pub_date") && manifest["pub_date"].is_string());
  ASSERT_TRUE(manifest.contains("platforms") && manifest["platforms"].is_object() &&
              manifest["platforms"].size() == 1)
      << manifest.dump();
  const auto& [platform, entry] = *manifest["platforms"].items().begin();
  EXPECT_TRUE(platform.starts_with("linux-") && platform.ends_with("-deb")) << platform;
  const std::string deb_b_name = "brovanite_" + std::string(kVersionB) + "_" +
                                 trim(run({"dpkg", "--print-architecture"}).output) + ".deb";
  const std::string deb_b = server.folder() + "/" + deb_b_name;
  EXPECT_EQ(entry.value("url", ""), server.url_base() + "/" + deb_b_name);
  EXPECT_EQ(entry.value("signature", ""), trim(run({"base64", "-w0", deb_b + ".minisig"}).output));
  const Outcome verified = run({"minisign", "-V", "-p", pub, "-m", deb_b, "-x", deb_b + ".minisig"});
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_THAT(verified.output, HasSubstr(std::string("version:") + kVersionB));

  // A installed and running.
  SystemTrust trust(pki->ca_file, kTrustFile);
  ASSERT_EQ(trust.refreshed().status, 0) << trust.refreshed().output;
  InstalledPackage package(*deb_a);
  ASSERT_EQ(package.install().status, 0) << package.install().output;
  ASSERT_EQ(installed_version(), kVersionA);
  Display display;
  ASSERT_FALSE(display.env().empty()) << "no display for the shell (set DISPLAY or install Xvfb)";
  // An APPIMAGE inherited from another program (the shell started from an app image's terminal):
  // the restart must start this copy all the same.
  const std::string foreign = work.file("foreign-program");
  write_file(foreign, "#!/bin/sh\necho started > '" + work.file("foreign-started") + "'\n");
  ::chmod(foreign.c_str(), 0755);
  ShellRun shell({kLauncher}, {{"no_proxy", "127.0.0.1,localhost"}, {"APPIMAGE", foreign}}, display);
  const pid_t shell_pid = shell.process().pid();
  const auto host_a = wait_for_host(shell_pid, "brovanite-host", std::nullopt, 60s);
  ASSERT_TRUE(host_a) << shell.log();

  // Its own check, soon after the host is ready, finds B.
  nlohmann::json state;
  const bool settled = wait_until(
      [&] {
        for (const auto& s : update_states(host_a->port)) {
          const std::string st = s.value("state", "");
          if (st == "available" || st == "failed" || st == "current") state = s;
        }
        return !state.is_null();
      },
      90s);
  ASSERT_TRUE(settled) << "A never finished an update check:\n" << shell.log() << server.requests();
  ASSERT_EQ(state.value("state", ""), "available") << state.dump() << "\n" << shell.log();
  EXPECT_EQ(state.value("version", ""), kVersionB);
  EXPECT_EQ(state.value("current", ""), kVersionA);

  // While another program holds the package system's lock, dpkg fails: A keeps its host, which
  // hears why, and goes on answering it.
  {
    const std::string locked = work.file("dpkg-locked");
    Process lock_holder({"python3", "-c",
                         "import fcntl, sys, time\n"
                         "f = open('/var/lib/dpkg/lock-frontend', 'w')\n"
                         "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                         "open(sys.argv[1], 'w').close()\n"
                         "time.sleep(600)\n",
                         locked},
                        environment_with(system_path()), work.file("lock-holder.log"));
    ASSERT_TRUE(wait_until([&] { return ::access(locked.c_str(), F_OK) == 0; }, 60s))
        << read_file(work.file("lock-holder.log"));
    ASSERT_TRUE(send_through_host(host_a->port, {{"id", "e2e-install-locked"}, {"op", "update-install"}}));
    nlohmann::json failed;
    const bool ended = wait_until(
        [&] {
          for (const auto& s : update_states(host_a->port)) {
            if (s.value("state", "") == "failed") failed = s;
          }
          return !failed.is_null();
        },
        240s);
    ASSERT_TRUE(ended) << "the host never heard that the install failed:\n" << shell.log();
    EXPECT_EQ(failed.value("error", ""),
              "The update wasn't installed: the system's password prompt was cancelled or failed.");
    EXPECT_EQ(installed_version(), kVersionA);
    EXPECT_TRUE(shell.process().running());
    const auto still = wait_for_host(shell_pid, "brovanite-host", std::nullopt, 5s);
    ASSERT_TRUE(still) << shell.log();
    EXPECT_EQ(still->pid, host_a->pid);
    lock_holder.stop();
  }

  ASSERT_TRUE(send_through_host(host_a->port, {{"id", "e2e-install"}, {"op", "update-install"}}));

  // dpkg installs B, and the same process starts again as B with a new host.
  const auto host_b = wait_for_host(shell_pid, "brovanite-host", host_a->pid, 240s);
  ASSERT_TRUE(host_b) << "no new host after the install:\n" << shell.log();
  std::vector<nlohmann::json> states;
  ASSERT_TRUE(wait_until([&] { return !(states = update_states(host_b->port)).empty(); }, 60s))
      << shell.log();
  EXPECT_EQ(states.front().value("current", ""), kVersionB) << states.front().dump();
  EXPECT_EQ(states.front().value("installable", false), true) << states.front().dump();
  EXPECT_EQ(installed_version(), kVersionB);
  EXPECT_TRUE(shell.process().running());
  EXPECT_NE(::access(work.file("foreign-started").c_str(), F_OK), 0)
      << "the restart started the inherited APPIMAGE";
  EXPECT_THAT(server.requests(), HasSubstr("/downloads/brovanite/latest.json\n"));
  EXPECT_THAT(server.requests(), HasSubstr("/downloads/brovanite/" + deb_b_name + "\n"));
}

}  // namespace
}  // namespace package_testing
