// A copy installed from an app image (this test program is marked APP by the build, as the package
// build marks the shell): the check loop, the host's requests, and the whole install with its
// progress, failures, refusals and the restart, on the headless backend against the local server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "src/shell/update_replies.h"
#include "src/update/update_install.h"
#include "src/update/update_messages.h"
#include "update_app_fixture.h"

namespace {

using platform::Json;

// Fixture for the whole path from manifest to installed file. A test publishes a signed image,
// starts the application on its manifest, checks so that the release becomes pending, then
// installs. The manifest names the app image target, so the release is found because this program
// carries that kind.
class MarkedCopy : public UpdateAppTest {
 protected:
  // The later tests mostly pass no packaging kind to start_app, so they depend on the marker in
  // this program. Without it they would fail further on with less telling errors.
  void SetUp() override { ASSERT_EQ(platform::bundle_type_marker(), platform::BundleType::AppImage); }

  /// Serves a signed app image through `mode` and a manifest naming it; answers the manifest path.
  std::string publish(const std::string& name, const std::string& mode,
                      const std::string& comment = "version:1.3.0",
                      std::optional<std::string> served = std::nullopt) {
    // The signature is made over image_ first. Content in `served` then replaces the file under
    // the same name, so the manifest carries a signature that no longer fits what the server
    // sends.
    const std::string signature = put_signed(name, image_, comment);
    if (served) server().put(name, *served);
    // `mode` goes into the download address only. With "/status/404#" the address ends in
    // "/status/404#missing.bin"; the part after the # is a fragment and isn't sent, so the server
    // sees a plain /status/404.
    server().put(name + ".json",
                 manifest("1.3.0", "linux-x86_64-appimage", server().url(mode + name), signature));
    // The manifest itself is served from /file/ whatever the mode is. A check therefore succeeds
    // even where the download is meant to stall or fail.
    return "/file/" + name + ".json";
  }

  /// Runs the install on this thread; a restart only counts.
  Json install() {
    brovanite::InstallOptions options;
    // The hook takes the place of the real restart, so the application stays up and its state can
    // be read after the install returns.
    options.restart = [this](const platform::AppHandle&) { ++restarts_; };
    return brovanite::install_pending_update(app(), updates(), options);
  }

  // Counts request lines whose path is exactly `path`. The tab that ends the path in the log
  // matters: without it "/file/loop.bin" would also count requests for "/file/loop.bin.json".
  std::size_t requests_for(const std::string& path) {
    std::size_t n = 0;
    for (const auto& line : server().requests()) n += line.starts_with(path + "\t") ? 1 : 0;
    return n;
  }

  // Atomic because an install may run on a second thread, as in TwoInstallsAtOnceLetOneProceed.
  std::atomic<int> restarts_{0};
  // The literal is split because a hex escape takes in all the hex digits that follow it: in
  // "\x7fELF" the E would become part of the escape.
  const std::string old_program_ =
      "\x7f"
      "ELF old";
  // At 300,000 bytes or slightly more the download has room for many progress reports, and the
  // varying digits make a misplaced piece show up in the comparison. The loop ends before i
  // reaches 35,000, so i * 7919 stays below 280 million and fits an int.
  std::string image_ = [] {
    std::string s =
        "\x7f"
        "ELF new image ";
    for (int i = 0; s.size() < 300'000; ++i) s += std::to_string(i * 7919);
    return s;
  }();
};

// The request count at the server tells a pass that checked from a pass that found the last check
// recent enough.
TEST_F(MarkedCopy, TheLoopChecksAtOnceThenOnlyWhenTheLastCheckIsOldEnough) {
  start_app(publish("loop.bin", "/file/"));
  connect_host();
  std::atomic<int> passes{0};
  brovanite::UpdateLoopTiming timing;
  timing.first_delay = std::chrono::milliseconds(0);
  timing.pass_interval = std::chrono::milliseconds(20);
  timing.timeouts = short_timeouts();
  timing.after_pass = [&] { ++passes; };
  {
    // The jthread asks the loop to stop and joins it at the end of this block. That has to happen
    // before `timing` is changed for the second loop, and `passes` must outlive both loops because
    // after_pass refers to it.
    std::jthread loop([&](std::stop_token stop) { brovanite::update_loop(app(), timing, stop); });
    ASSERT_TRUE(testing_support::eventually([&] { return passes.load() >= 5; }));
  }
  // At least five passes ran and made one request between them: the first pass checked, and the
  // others found that check too young under the default age.
  EXPECT_EQ(requests_for("/file/loop.bin.json"), 1u);
  EXPECT_EQ(state().at("state"), "available");

  // Passes are 20 ms apart, so with a limit of 1 ms the last check is old enough at the next pass.
  // Three requests mean the one from the first loop and two more.
  timing.check_age_ms = 1;
  std::jthread loop([&](std::stop_token stop) { brovanite::update_loop(app(), timing, stop); });
  EXPECT_TRUE(testing_support::eventually([&] { return requests_for("/file/loop.bin.json") >= 3; }));
}

TEST_F(MarkedCopy, EveryChangeReachesTheHostWhole) {
  start_app(publish("check.bin", "/file/"));
  connect_host();
  const Json reply = brovanite::update_check_reply(app());
  EXPECT_EQ(reply.at("update").at("state"), "available");
  EXPECT_EQ(reply.at("update").at("installable"), true);
  // The lines travel through the child process and the reader thread, so they may arrive after the
  // reply has been returned. A check makes two changes, "checking" and its outcome.
  ASSERT_TRUE(testing_support::eventually([&] { return host_updates().size() == 2; }));
  const auto sent = host_updates();
  EXPECT_EQ(sent[0].at("state"), "checking");
  EXPECT_EQ(sent[1], reply.at("update"));
  const std::string line = host_lines().back();
  // Objects are written with their keys in alphabetical order, which is why checkedAt comes first
  // here and why comes last below.
  EXPECT_TRUE(line.starts_with(R"(BV_SHELL {"op":"update","update":{"checkedAt":)")) << line;
  EXPECT_TRUE(line.ends_with(R"("state":"available","supported":true,"version":"1.3.0","why":null}})"))
      << line;
}

TEST_F(MarkedCopy, AnInstallReplacesTheProgramAndTellsTheHostItRestarts) {
  // The program to be replaced has to exist at the path start_app gives as executable_path.
  update_testing::write_file(work_.file("brovanite"), old_program_, true);
  start_app(publish("image.bin", "/file/"));
  connect_host();
  check();
  // The reply comes back before the install is done, which goes on in the background. Its end is
  // seen through the exit code that wait_for_exit returns.
  EXPECT_EQ(brovanite::update_install_reply(app()), (Json{{"started", true}}));
  EXPECT_EQ(test_app_->wait_for_exit(), brovanite::kRestartExitCode);

  EXPECT_EQ(update_testing::read_file(work_.file("brovanite")), image_);
  EXPECT_EQ(brovanite::update_snapshot(updates()).at("state"), "restarting");

  // The host saw the download from its start to its end, then "installing" and "restarting": an
  // app image's install leaves the host to the restart's exit, which stops it.
  EXPECT_TRUE(host_connected());
  // The application may have ended before the reader thread has taken in the last lines, so the
  // test waits for them.
  ASSERT_TRUE(testing_support::eventually(
      [&] { return !host_updates().empty() && host_updates().back().at("state") == "restarting"; }));
  EXPECT_EQ(host_updates()[host_updates().size() - 2].at("state"), "installing");
  std::vector<Json> progress;
  for (const auto& u : host_updates()) {
    if (u.at("state") == "downloading") progress.push_back(u.at("progress"));
  }
  ASSERT_GE(progress.size(), 3u);
  // The first report is made before the server has answered, when the length isn't known yet;
  // hence the null total.
  EXPECT_EQ(progress.front(), (Json{{"done", 0}, {"total", nullptr}}));
  EXPECT_EQ(progress.back(), (Json{{"done", image_.size()}, {"total", image_.size()}}));
  EXPECT_LE(progress.size(), 52u);  // the first, at most one per fiftieth, and the last
  for (std::size_t i = 2; i < progress.size(); ++i)
    EXPECT_GT(progress[i].at("done"), progress[i - 1].at("done"));
}

// The package tool runs while the host is still connected: a failure reaches the host, and the
// shell runs on with it; only an installed package stops it, after it heard of the restart.
TEST_F(MarkedCopy, ADebianCopyKeepsItsHostUntilThePackageToolSucceeded) {
  // The text begins like a Debian package: the archive mark, then the header and content of its
  // debian-binary member. The filler after it is no real package content, which is enough here
  // because the scripts used as tools don't read the file.
  const std::string deb =
      std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
      std::string(3000, 'd');
  const std::string signature = put_signed("brovanite.deb", deb, "version:1.3.0");
  server().put("deb.json",
               manifest("1.3.0", "linux-x86_64-deb", server().url("/file/brovanite.deb"), signature));
  // Writes an executable script that does nothing but exit with the given status, and answers its
  // path.
  auto tool = [&](const std::string& name, int status) {
    const std::string path = work_.file(name);
    update_testing::write_file(path, "#!/bin/sh\nexit " + std::to_string(status) + "\n", true);
    return path;
  };
  const std::string prompt_failed =
      "The update wasn't installed: the system's password prompt was cancelled or failed.";
  struct Case {
    std::string name;
    std::vector<std::string> dpkg;
    std::vector<std::string> elevate;
    bool as_root;
    std::optional<std::string> error;  // nothing: installed
  };
  // As root the package tool is run directly; otherwise it goes through `elevate`, which here is
  // missing or exits with 126, so the real dpkg isn't reached. The successful case must stay last:
  // restarts_ isn't reset between rounds, and the failing cases expect it to be 0.
  const std::vector<Case> cases = {
      {"dpkg fails", {tool("dpkg-fails", 1), "-i"}, {}, true, prompt_failed},
      {"no password prompt", {"dpkg", "-i"}, {work_.file("no-such-pkexec")}, false, prompt_failed},
      {"prompt cancelled", {"dpkg", "-i"}, {tool("pkexec-cancelled", 126)}, false, prompt_failed},
      {"installed", {tool("dpkg-works", 0), "-i"}, {}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::InstallTools tools;
    tools.dpkg_install = c.dpkg;
    tools.elevate = c.elevate;
    tools.as_root = c.as_root;
    // Ends the previous round's application and host and joins the reader thread. Without the
    // join, connect_host would assign to a running std::thread, which terminates the program. In
    // the first round there is nothing to end yet.
    TearDown();
    // No lock is needed, since the reader thread has been joined.
    host_lines_.clear();
    start_app("/file/deb.json", platform::BundleType::Deb, tools);
    connect_host();
    check();
    const Json answer = install();
    const std::string last = c.error ? "failed" : "restarting";
    ASSERT_TRUE(testing_support::eventually(
        [&] { return !host_updates().empty() && host_updates().back().at("state") == last; }));
    std::vector<std::string> phases;
    for (const auto& u : host_updates()) {
      const std::string st = u.at("state");
      // Folds neighbouring equal states into one, because the number of "downloading" reports
      // depends on how the data arrives.
      if (phases.empty() || phases.back() != st) phases.push_back(st);
    }
    if (c.error) {
      EXPECT_EQ(answer, (Json{{"error", *c.error}}));
      EXPECT_EQ(phases,
                (std::vector<std::string>{"checking", "available", "downloading", "installing", "failed"}));
      EXPECT_EQ(host_updates().back().at("error"), *c.error);
      EXPECT_TRUE(host_connected());
      EXPECT_EQ(restarts_.load(), 0);
      // The shell answers the host on: a check, and another install of the same release.
      EXPECT_EQ(brovanite::update_check_reply(app()).at("update").at("state"), "available");
      EXPECT_EQ(install(), (Json{{"error", *c.error}}));
      EXPECT_TRUE(host_connected());
    } else {
      EXPECT_EQ(answer, (Json{{"ok", true}}));
      EXPECT_EQ(phases, (std::vector<std::string>{"checking", "available", "downloading", "installing",
                                                  "restarting"}));
      // A successful package install has let go of the host, yet the wait above shows that
      // "restarting" had reached it before.
      EXPECT_FALSE(host_connected());
      EXPECT_EQ(restarts_.load(), 1);
    }
  }
}

// The record's callback and the pending release's hook reach the application, which holds the
// record: they must not keep it alive once its loop has ended and its last handle is gone.
TEST_F(MarkedCopy, TheApplicationIsFreedWithItsRecordAndPendingRelease) {
  start_app(publish("freed.bin", "/file/"));
  ASSERT_EQ(check().at("state"), "available");
  // The weak pointer watches the record without owning it, so it expires only if nobody else still
  // holds the record.
  std::weak_ptr<brovanite::Updates> record = brovanite::state_updates(app());
  // Without a pending release the test would say nothing about that release's hook.
  ASSERT_TRUE(updates().pending);
  test_app_->exit();
  test_app_.reset();
  EXPECT_TRUE(record.expired());
}

TEST_F(MarkedCopy, TwoInstallsAtOnceLetOneProceed) {
  // The check uses short_timeouts, and the pending release keeps those limits, so the stalled
  // download gives up after about a second without data.
  start_app(publish("stall.bin", "/stall/"));
  check();
  Json first;
  std::thread a([&] { first = install(); });
  // Once the state is "downloading", the first install holds the running flag, and the two
  // attempts below must meet it.
  ASSERT_TRUE(testing_support::eventually([&] { return state().at("state") == "downloading"; }));
  const Json during = state();
  EXPECT_EQ(install(), (Json{{"error", "The update is being installed."}}));
  // The refusal comes at once in the reply, in place of "started", so the host learns of it
  // directly.
  EXPECT_EQ(brovanite::update_install_reply(app()), (Json{{"error", "The update is being installed."}}));
  EXPECT_EQ(state(), during);
  a.join();

  // The stalled download ends with the time-out message.
  const std::string stalled = brovanite::download_stalled_message("127.0.0.1");
  // `first` is written by the other thread and may be read only after the join.
  EXPECT_EQ(first, (Json{{"error", stalled}}));
  const Json after = state();
  EXPECT_EQ(after.at("state"), "failed");
  EXPECT_EQ(after.at("error"), stalled);
  EXPECT_EQ(after.at("progress"), nullptr);
  EXPECT_EQ(after.at("version"), "1.3.0");
  // A flag left set would refuse each later install and keep checks from changing the state.
  EXPECT_FALSE(updates().install_running.load());
  EXPECT_EQ(restarts_.load(), 0);
}

TEST_F(MarkedCopy, AnInstallAfterAFailedOneDownloadsTheSameReleaseAgain) {
  update_testing::write_file(work_.file("brovanite"), old_program_, true);
  const std::string manifest_path = publish("flaky.bin", "/flaky/");
  start_app(manifest_path);
  check();
  // The server fails the first request below /flaky/ and answers the next one.
  EXPECT_EQ(install(),
            (Json{{"error", "127.0.0.1 can't be reached right now; Brovanite looks again later."}}));
  EXPECT_EQ(state().at("state"), "failed");
  // No check comes between the two installs: a failed install leaves its release pending, so it
  // can be tried again. The counts below confirm it, with one manifest request and two downloads.
  EXPECT_EQ(install(), (Json{{"ok", true}}));
  EXPECT_EQ(restarts_.load(), 1);
  EXPECT_EQ(state().at("state"), "restarting");
  EXPECT_EQ(state().at("error"), nullptr);
  EXPECT_EQ(update_testing::read_file(work_.file("brovanite")), image_);
  EXPECT_EQ(requests_for(manifest_path), 1u);
  EXPECT_EQ(requests_for("/flaky/flaky.bin"), 2u);
}

TEST_F(MarkedCopy, InstallFailuresBecomeTheUsersMessages) {
  update_testing::write_file(work_.file("brovanite"), old_program_, true);
  std::string tampered = image_;
  // Flips one bit and keeps the length, so nothing but the signature can reveal the change.
  tampered[1000] ^= 1;
  struct Case {
    std::string name;
    std::string mode;
    std::string comment;
    std::optional<std::string> served;
    std::string message;
  };
  // text.bin is wrong in two ways, format and signature, and the signature message is expected:
  // the signature is judged before the format. other.bin and unversioned.bin carry valid
  // signatures and fail on the version in the signed comment.
  const std::vector<Case> cases = {
      {"missing.bin", "/status/404#", "version:1.3.0", std::nullopt,
       "127.0.0.1 can't be reached right now; Brovanite looks again later."},
      {"tampered.bin", "/file/", "version:1.3.0", tampered,
       "The update was refused: it isn't signed with Brovanite's key. Nothing was installed."},
      {"other.bin", "/file/", "version:1.2.0", std::nullopt,
       "The update was refused: it was signed for 1.2.0, not the 1.3.0 it claims to be. Nothing was "
       "installed."},
      {"unversioned.bin", "/file/", "timestamp:1700000000", std::nullopt,
       "The update was refused: its signature doesn't say which version it is. Nothing was installed."},
      {"text.bin", "/file/", "version:1.3.0", std::string("not an app image"),
       "The update was refused: it isn't signed with Brovanite's key. Nothing was installed."},
  };
  start_app("/status/204");
  // A request that follows the "failed" announcement must find the install flag clear.
  std::vector<bool> clear_when_failed;
  // The original callback is copied before it is replaced, so the wrapper can pass each copy on to
  // it. The installs run on this thread, so the vector needs no lock.
  auto broadcast = updates().on_change;
  updates().on_change = [&, broadcast](Json copy) {
    if (copy.at("state") == "failed") clear_when_failed.push_back(!updates().install_running.load());
    broadcast(std::move(copy));
  };
  for (const auto& c : cases) {
    const std::string path = publish(c.name, c.mode, c.comment, c.served);
    // Point the release at this case's manifest by checking it directly.
    auto updater = platform::updater_build([&] {
      // Starting from the application's own updater state keeps its key and its demand for a
      // signed version. Just the endpoint and the client's limits are replaced.
      auto b = platform::updater_builder_new("Brovanite", *platform::semver_parse("0.8.4"),
                                             *platform::try_state_updater(app()));
      b.config.endpoints = {server().url(path)};
      b.configure_client = [](platform::HttpClientConfig cc) {
        return brovanite::configure_update_client(std::chrono::seconds(1), cc);
      };
      return b;
    }());
    // A new check replaces the pending release even though the last install failed, so the cases
    // can share one application.
    ASSERT_EQ(brovanite::check_for_update(std::move(updater), updates()).at("state"), "available") << c.name;
    EXPECT_EQ(install(), (Json{{"error", c.message}})) << c.name;
    const Json s = state();
    EXPECT_EQ(s.at("state"), "failed") << c.name;
    EXPECT_EQ(s.at("error"), c.message) << c.name;
    EXPECT_EQ(s.at("progress"), nullptr) << c.name;
    EXPECT_FALSE(updates().install_running.load()) << c.name;
  }
  // One entry per case, so each failure was announced once, and with the flag already clear.
  EXPECT_EQ(clear_when_failed, std::vector<bool>(cases.size(), true));
  EXPECT_EQ(update_testing::read_file(work_.file("brovanite")), old_program_);
  EXPECT_EQ(restarts_.load(), 0);
}

TEST_F(MarkedCopy, RefusalsChangeNothingAndSendNothing) {
  start_app(publish("refused.bin", "/file/"));
  connect_host();
  // Nothing has been checked yet, so the pending slot is empty.
  EXPECT_EQ(brovanite::update_install_reply(app()), (Json{{"error", "No update to install: check again."}}));
  check();
  ASSERT_TRUE(testing_support::eventually([&] { return host_updates().size() == 2; }));
  // Setting the flag by hand puts the record in the state of a running install without needing a
  // slow download.
  updates().install_running = true;
  const Json before = state();
  EXPECT_EQ(brovanite::update_install_reply(app()), (Json{{"error", "The update is being installed."}}));
  EXPECT_EQ(install(), (Json{{"error", "The update is being installed."}}));
  EXPECT_EQ(state(), before);
  // A check while an install runs answers the state unchanged and sends nothing either.
  EXPECT_EQ(brovanite::update_check_reply(app()).at("update"), before);
  updates().install_running = false;
  // Everything sent so far was the check's; a later change still reaches the host.
  brovanite::change_update_state(updates(), {{"state", "current"}});
  ASSERT_TRUE(testing_support::eventually([&] { return host_updates().size() == 3; }));
}

}  // namespace
