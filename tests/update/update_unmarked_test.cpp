// A copy that no package installed (this test program carries no packaging kind): it reports why
// it cannot update itself, never checks on its own, still checks when the host asks, and refuses
// to install.
#include <gtest/gtest.h>

#include "src/shell/update_replies.h"
#include "src/update/update_install.h"
#include "src/update/update_messages.h"
#include "update_app_fixture.h"

namespace {

using platform::Json;

class UnmarkedCopy : public UpdateAppTest {};

TEST_F(UnmarkedCopy, TheStateSaysWhyItDoesNotUpdateItself) {
  ASSERT_EQ(platform::bundle_type_marker(), std::nullopt);
  start_app("/status/204");
  EXPECT_EQ(platform::json_compact(state()),
            R"({"current":"0.8.4","installable":false,"state":"idle","supported":true,"why":")" +
                std::string(brovanite::kNotInstalledMessage) + R"("})");
}

TEST_F(UnmarkedCopy, TheLoopNeverChecksButTheHostMayAsk) {
  server().put("rel.json", manifest("1.3.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  start_app("/file/rel.json");
  brovanite::UpdateLoopTiming timing;
  timing.first_delay = std::chrono::milliseconds(0);
  timing.pass_interval = std::chrono::milliseconds(20);
  timing.timeouts = short_timeouts();
  std::atomic<int> passes{0};
  timing.after_pass = [&] { ++passes; };
  {
    std::jthread loop([&](std::stop_token stop) { brovanite::update_loop(app(), timing, stop); });
    ASSERT_TRUE(testing_support::eventually([&] { return passes.load() >= 5; }));
  }
  EXPECT_EQ(state().at("state"), "idle");
  EXPECT_TRUE(server().requests().empty());

  const Json reply = brovanite::update_check_reply(app());
  EXPECT_EQ(reply.at("update").at("state"), "available");
  EXPECT_EQ(reply.at("update").at("installable"), false);
}

TEST_F(UnmarkedCopy, InstallRefusalsComeInTheirOrder) {
  server().put("rel.json", manifest("1.3.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  start_app("/file/rel.json");
  // Nothing pending comes first, even while an install runs.
  updates().install_running = true;
  EXPECT_EQ(brovanite::update_install_reply(app()), (Json{{"error", "No update to install: check again."}}));
  EXPECT_EQ(brovanite::install_pending_update(app(), updates()),
            (Json{{"error", "No update to install: check again."}}));
  updates().install_running = false;

  check();
  updates().install_running = true;
  const Json before = state();
  const Json refusal{{"error", std::string(brovanite::kNotInstalledMessage)}};
  EXPECT_EQ(brovanite::update_install_reply(app()), refusal);
  EXPECT_EQ(brovanite::install_pending_update(app(), updates()), refusal);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(updates().install_running.load());  // a refusal never touches the flag
}

}  // namespace
