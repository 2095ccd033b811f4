// Page calls through the command authority on a running application (headless backend): what is
// admitted runs, what is refused runs nothing.
#include "platform/commands/authority.h"

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "config/permission_manifests.h"
#include "platform/web/app_origin.h"
#include "platform/web/grant.h"
#include "platform/window/window.h"
#include "tests/support/test_app.h"

namespace platform {
namespace {

using testing_support::TestApp;

const std::string kApp(kAppOrigin);
const std::string kHost = "http://127.0.0.1:4630";

// Builds a new context on each call, since start() takes it over by move and
// context_granting_window_commands changes it. A failed build is recorded as a test failure and an
// empty context is returned.
AppContext shell_context() {
  auto context = brovanite::build_app_context(brovanite::embedded_asset_table(), 0);
  if (!context) ADD_FAILURE() << context.error().message;
  return context ? std::move(*context) : AppContext{};
}

/// The shell's context, with the window commands set_title and hide also granted to "main".
AppContext context_granting_window_commands() {
  AppContext context = shell_context();
  // Resolved into the permissions before the application starts. Only "main" is named, so "w2"
  // gains nothing and can serve as the refused window.
  WindowGrant grant{"test", {"main"}, {}, true, {"core:window:allow-set-title", "core:window:allow-hide"}};
  EXPECT_TRUE(resolve_window_grant(context.permissions, grant));
  return context;
}

// Runs an application on the headless backend for each test. A test must call start() before any
// other helper, because they all dereference `t`. Page calls enter through the backend's
// page_invoke, and their effects are read back from the backend's records rather than from the
// answers alone.
class AuthorityTest : public ::testing::Test {
 protected:
  void start(AppContext context) {
    t = TestApp::start(AppBuilder(), std::move(context));
    ASSERT_TRUE(t);
    // Two windows with the same page and title, so a test can tell an effect on the calling window
    // from one on its neighbour.
    for (const char* label : {"main", "w2"}) {
      WindowDesc desc;
      desc.label = label;
      desc.page = WindowPage{WindowPage::Kind::App, "index.html"};
      desc.title = "Brovanite";
      ASSERT_TRUE(build_webview_window(t->app, std::move(desc)));
    }
  }
  Result<Json> call(const std::string& window, const std::string& origin, bool local,
                    const std::string& command, Json args = Json::object()) {
    return t->backend->page_invoke(window, origin, local, command, std::move(args));
  }
  Result<Json> from_loading_page(const std::string& command, Json args = Json::object()) {
    return call("main", kApp, true, command, std::move(args));
  }
  std::string title_of(const std::string& label) { return t->backend->window_record(label)->title; }

  std::unique_ptr<TestApp> t;
};

TEST_F(AuthorityTest, TheLoadingPageReadsTheApplicationsIdentity) {
  start(shell_context());
  // value_or("?") turns a refused call into an ordinary mismatch instead of reading a value that
  // is not there.
  EXPECT_EQ(from_loading_page("core:app|version").value_or("?"), "0.8.4");
  EXPECT_EQ(from_loading_page("core:app|name").value_or("?"), "Brovanite");
  EXPECT_EQ(from_loading_page("core:app|identifier").value_or("?"),
            app_context(t->app).config.app_identifier);
  EXPECT_EQ(from_loading_page("core:window|is_visible").value_or("?"), true);
  EXPECT_EQ(from_loading_page("core:window|list_windows").value_or("?"), (Json{"main", "w2"}));
  auto size = from_loading_page("core:window|inner_size");
  ASSERT_TRUE(size) << size.error().message;
  // Only the shape of the answer is checked, not the actual size.
  EXPECT_TRUE((*size)["width"].is_number() && (*size)["height"].is_number());
}

TEST_F(AuthorityTest, TheOpenerOpensOnlyUrlsOfItsScope) {
  start(shell_context());
  for (const char* url :
       {"https://example.com/a?b", "http://example.com", "mailto:a@example.com", "tel:+123"}) {
    auto opened = from_loading_page("plugin:opener|open_url", {{"url", url}});
    EXPECT_TRUE(opened) << url << ": " << opened.error().message;
  }
  // The scope patterns are compared with the text as given. A leading space or an upper-case
  // scheme is therefore refused, even though a URL parser would normalise both to an https
  // address.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", " https://example.com",
                          "HTTPS://example.com", "ftp://example.com", ""}) {
    auto refused = from_loading_page("plugin:opener|open_url", {{"url", url}});
    ASSERT_FALSE(refused) << url;
    // The word "scope" in the message shows that the URL was the reason, not a missing grant for
    // the command.
    EXPECT_NE(refused.error().message.find("scope"), std::string::npos) << refused.error().message;
  }
  // The exact list shows both that accepted URLs were passed on unchanged and in order, and that
  // no refused one was opened.
  EXPECT_EQ(t->backend->opened_with_system(),
            (std::vector<std::string>{"https://example.com/a?b", "http://example.com", "mailto:a@example.com",
                                      "tel:+123"}));
}

TEST_F(AuthorityTest, BadCallsAreRefusedAndRunNothing) {
  // The wider grant matters here: with the shell's own context the set_title and hide rows for
  // "main" would fail for lack of permission, and their bad arguments would go untested.
  start(context_granting_window_commands());
  struct Bad {
    const char* window;
    std::string origin;
    bool local;
    const char* command;
    Json args;
    const char* why;
  };
  const Bad bad[] = {
      {"main", kApp, true, "core:window|fly", {{"title", "x"}}, "an unknown command"},
      {"main", kHost, false, "plugin:opener|open_url", {{"url", "https://example.com"}}, "the host's page"},
      {"main", kHost, false, "core:window|set_title", {{"title", "x"}}, "the host's page"},
      {"w2", kApp, true, "plugin:opener|open_url", {{"url", "https://example.com"}}, "another window"},
      {"w2", kApp, true, "core:window|set_title", {{"title", "x"}}, "another window"},
      {"pdf-1", kApp, true, "core:window|set_title", {{"title", "x"}}, "a PDF window"},
      {"main", kApp, true, "plugin:opener|open_url", {{"url", 5}}, "a URL that is not a string"},
      {"main", kApp, true, "plugin:opener|open_url", Json::array({"https://example.com"}),
       "arguments not an object"},
      {"main", kApp, true, "plugin:opener|open_url", Json::object(), "no URL"},
      {"main", kApp, true, "plugin:opener|open_url", {{"url", "file:///bin/sh"}}, "outside the scope"},
      {"main", kApp, true, "core:window|set_title", {{"title", 3}}, "a title that is not a string"},
      {"main", kApp, true, "core:window|set_title", "x", "arguments not an object"},
      {"main", kApp, true, "core:window|hide", Json::array(), "arguments not an object"},
      {"main", kApp, true, "core:event|emit", {{"event", "bad name!"}}, "a malformed event name"},
  };
  std::atomic<int> heard{0};
  // Listens for the very name used by the malformed emit row, so a delivery would show up in
  // `heard`.
  t->on_main([&] { listen_event(t->app, "bad name!", [&](const std::string&) { ++heard; }); });
  for (const auto& b : bad) {
    auto answer = call(b.window, b.origin, b.local, b.command, b.args);
    EXPECT_FALSE(answer) << b.command << ": " << b.why;
  }
  // A refusal alone is not enough. The opened URLs, titles, visibility and listener count must all
  // be as they were before the calls.
  EXPECT_TRUE(t->backend->opened_with_system().empty());
  EXPECT_EQ(title_of("main"), "Brovanite");
  EXPECT_EQ(title_of("w2"), "Brovanite");
  EXPECT_TRUE(t->backend->window_record("main")->visible);
  EXPECT_EQ(heard.load(), 0);
}

TEST_F(AuthorityTest, GrantedWindowCommandsActOnTheCallingWindow) {
  start(context_granting_window_commands());
  ASSERT_TRUE(from_loading_page("core:window|set_title", {{"title", "Hello"}}));
  // The answer may arrive before the window's record changes, so the test polls. The check on "w2"
  // comes after the wait, when a change to the wrong window would have had time to show.
  EXPECT_TRUE(testing_support::eventually([&] { return title_of("main") == "Hello"; }));
  EXPECT_EQ(title_of("w2"), "Brovanite");
  // Null arguments are accepted for a command that needs none, whereas the array in
  // BadCallsAreRefusedAndRunNothing is refused.
  ASSERT_TRUE(from_loading_page("core:window|hide", nullptr));
  EXPECT_TRUE(testing_support::eventually([&] { return !t->backend->window_record("main")->visible; }));
  EXPECT_TRUE(t->backend->window_record("w2")->visible);
}

// Makes the same calls as GrantedWindowCommandsActOnTheCallingWindow but without the added grant,
// which shows that their success there comes from that grant.
TEST_F(AuthorityTest, TheShellsGrantLeavesWindowCommandsOut) {
  start(shell_context());
  EXPECT_FALSE(from_loading_page("core:window|set_title", {{"title", "Hello"}}));
  EXPECT_FALSE(from_loading_page("core:window|hide"));
  EXPECT_EQ(title_of("main"), "Brovanite");
  EXPECT_TRUE(t->backend->window_record("main")->visible);
}

// The shell's grants admit calls such as core:path|join, as the admission table shows, so the
// refusal here comes after admission. Comparing the whole message keeps it apart from a permission
// error.
TEST_F(AuthorityTest, CommandsThatDoNotRunHereSaySo) {
  start(shell_context());
  for (const char* command :
       {"core:path|join", "core:menu|new", "core:tray|new", "plugin:opener|reveal_item_in_dir"}) {
    auto answer = from_loading_page(command);
    ASSERT_FALSE(answer) << command;
    EXPECT_EQ(answer.error().message, "command " + std::string(command) + " is not available here");
  }
}

TEST_F(AuthorityTest, EmitReachesTheApplicationsListeners) {
  start(shell_context());
  // Guards `payloads`, which the listener fills while the test body polls its size.
  std::mutex mu;
  std::vector<std::string> payloads;
  t->on_main([&] {
    listen_event(t->app, "loading/ping", [&](const std::string& payload) {
      std::lock_guard lock(mu);
      payloads.push_back(payload);
    });
  });
  ASSERT_TRUE(from_loading_page("core:event|emit", {{"event", "loading/ping"}, {"payload", {{"n", 1}}}}));
  ASSERT_TRUE(from_loading_page("core:event|emit", {{"event", "loading/ping"}}));
  ASSERT_TRUE(testing_support::eventually([&] {
    std::lock_guard lock(mu);
    return payloads.size() == 2;
  }));
  // Payloads reach listeners as compact JSON text, in the order they were emitted, and an emit
  // without a payload delivers "null".
  EXPECT_EQ(payloads, (std::vector<std::string>{"{\"n\":1}", "null"}));
}

}  // namespace
}  // namespace platform
