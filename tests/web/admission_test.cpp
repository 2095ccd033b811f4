// The command authority's decisions over the shell's own permission data.
#include "platform/web/admission.h"

#include <gtest/gtest.h>

#include "config/permission_manifests.h"
#include "platform/web/app_origin.h"

namespace platform {
namespace {

// Built once, on first use, and then shared read-only by the tests that need the shell's real
// grants. If the build fails, the failure is recorded against the test that asked first, and later
// callers get an empty PermissionData.
const PermissionData& shell_data() {
  static const PermissionData data = [] {
    auto built = brovanite::build_permission_data();
    if (!built) ADD_FAILURE() << built.error().message;
    return built ? std::move(*built) : PermissionData{};
  }();
  return data;
}

const std::string kApp(kAppOrigin);
const std::string kHost = "http://127.0.0.1:4630";

// One row of the admission table. `origin` and `local` are separate inputs, so a row can state a
// contradictory pair, such as kHost with local true, and check that neither one admits a call by
// itself.
struct Case {
  const char* command;
  std::string origin;
  bool local;
  const char* window;
  bool admitted;
  const char* why;
};

// The first row is the baseline. Rows such as "w2", "Main", the origin with a trailing slash or
// the command with a trailing space change a single value of it, which ties the refusal to that
// value. When the shell's grants change, the expected column has to change with them.
TEST(Admission, ATableOfCommandsOriginsAndWindows) {
  const Case cases[] = {
      {"core:app|version", kApp, true, "main", true, "the loading page in main"},
      {"core:window|is_visible", kApp, true, "main", true, "a default window query"},
      {"core:path|join", kApp, true, "main", true, "in a default set, even if it does not run here"},
      {"plugin:opener|open_url", kApp, true, "main", true, "the opener's URL command"},
      {"plugin:opener|reveal_item_in_dir", kApp, true, "main", true, "the opener's other granted command"},
      {"plugin:opener|open_url", kHost, false, "main", false, "a page of the host's address"},
      {"core:app|version", kHost, false, "main", false, "no page command for the host's pages"},
      {"core:app|version", "https://example.com", false, "main", false, "any other site"},
      {"core:app|version", kHost, true, "main", false, "local claimed for another origin"},
      {"core:app|version", kApp, false, "main", false, "our origin not served by the page protocol"},
      {"core:app|version", "brovanite://localhost", true, "main", false, "the deep-link scheme is not ours"},
      {"core:app|version", kApp + "/", true, "main", false, "origins compare exactly"},
      {"core:app|version", kApp, true, "w2", false, "another window"},
      {"core:app|version", kApp, true, "pdf-1", false, "the hidden window of a PDF request"},
      {"core:app|version", kApp, true, "main2", false, "labels match whole"},
      {"core:app|version", kApp, true, "Main", false, "labels match case-sensitively"},
      {"core:app|version", kApp, true, "", false, "no window"},
      {"core:window|set_title", kApp, true, "main", false, "outside the default sets"},
      {"plugin:opener|open_path", kApp, true, "main", false, "the opener's path command"},
      {"plugin:updater|check", kApp, true, "main", false, "updates go through the host"},
      {"plugin:updater|download_and_install", kApp, true, "main", false, "updates go through the host"},
      {"plugin:notification|notify", kApp, true, "main", false, "notifications go through the host"},
      {"plugin:dialog|save", kApp, true, "main", false, "save dialogs go through the host"},
      {"plugin:deep-link|get_current", kApp, true, "main", false, "deep links go through the host"},
      {"core:window|fly", kApp, true, "main", false, "an unknown command"},
      {"plugin:dunmoral-speech|speak", kApp, true, "main", false, "the shell's plugin has no commands"},
      {"", kApp, true, "main", false, "no command"},
      {"core:app|version ", kApp, true, "main", false, "keys match exactly"},
  };
  for (const auto& c : cases) {
    // The label is used for both the window and the web view here;
    // TheWebViewLabelAloneDoesNotAdmit gives them different values.
    PageCall call{c.window, c.window, c.origin, c.local, c.command, Json::object()};
    auto admitted = admit_page_call(shell_data(), call);
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(admitted.has_value(), c.admitted)
        << c.command << " from " << c.origin << " in " << c.window << ": " << c.why;
    if (!admitted) {
      EXPECT_NE(admitted.error().message.find("command"), std::string::npos);
    }
  }
}

TEST(Admission, TheWebViewLabelAloneDoesNotAdmit) {
  // The grant names windows only; a web view called "main" in another window is still refused.
  PageCall call{"w2", "main", kApp, true, "core:app|version", Json::object()};
  EXPECT_FALSE(admit_page_call(shell_data(), call));
}

TEST(Admission, TheOpenerReceivesExactlyItsFourUrlEntries) {
  PageCall call{"main", "main", kApp, true, "plugin:opener|open_url", Json::object()};
  auto scope = admit_page_call(shell_data(), call);
  // ASSERT, because the result is dereferenced on the next lines.
  ASSERT_TRUE(scope) << scope.error().message;
  // Vectors compare in order, so rearranging the opener's entries in the grant fails this test as
  // well as adding or removing one.
  EXPECT_EQ(scope->allowed,
            (std::vector<Json>{
                {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
  EXPECT_TRUE(scope->denied.empty());

  // Being admitted and having scope entries are separate matters: this command is allowed, yet
  // both of its lists are empty.
  PageCall core{"main", "main", kApp, true, "core:app|version", Json::object()};
  auto core_scope = admit_page_call(shell_data(), core);
  ASSERT_TRUE(core_scope);
  EXPECT_TRUE(core_scope->allowed.empty() && core_scope->denied.empty());
}

// Uses hand-built data, so it does not depend on the shell's grants. Both commands have the same
// allow entry, and only the extra deny entry makes "plugin:x|b" fail. Denial works at two levels:
// an entry in denied_commands refuses the call outright, whereas a denied scope value is handed
// back with an admitted call for the command to apply.
TEST(Admission, DeniedEntriesWinAndCommandScopesAreHandedOn) {
  PermissionData data;
  auto pattern = GlobPattern::compile("*");
  ASSERT_TRUE(pattern);
  AllowedCommand entry;
  entry.window_patterns = {*pattern};
  // Links the entry to command_scopes[7] below. The plugin's own scope is found by "x", the part
  // of the command key between "plugin:" and "|".
  entry.scope_ref = 7;
  data.allowed_commands["plugin:x|a"] = {entry};
  data.allowed_commands["plugin:x|b"] = {entry};
  data.denied_commands["plugin:x|b"] = {entry};
  data.command_scopes[7] = ScopeLists{{Json("own")}, {}};
  data.plugin_scopes["x"] = ScopeLists{{Json("plugin")}, {Json("never")}};

  auto a = admit_page_call(data, PageCall{"any", "any", kApp, true, "plugin:x|a", {}});
  ASSERT_TRUE(a);
  // The command's own scope comes before the plugin's, so the order is "own", "plugin".
  EXPECT_EQ(a->allowed, (std::vector<Json>{"own", "plugin"}));
  EXPECT_EQ(a->denied, (std::vector<Json>{"never"}));
  EXPECT_FALSE(admit_page_call(data, PageCall{"any", "any", kApp, true, "plugin:x|b", {}}));
}

TEST(Admission, RemoteEntriesMatchTheOriginPattern) {
  PermissionData data;
  AllowedCommand entry;
  entry.window_patterns = {*GlobPattern::compile("main")};
  entry.local_only = false;
  entry.remote_origin = *GlobPattern::compile("https://*.example.com");
  data.allowed_commands["plugin:x|a"] = {entry};
  EXPECT_TRUE(
      admit_page_call(data, PageCall{"main", "main", "https://app.example.com", false, "plugin:x|a", {}}));
  EXPECT_FALSE(
      admit_page_call(data, PageCall{"main", "main", "https://example.org", false, "plugin:x|a", {}}));
  // A remote entry does not extend to the application's own pages, so the local call from kApp is
  // refused although the window matches.
  EXPECT_FALSE(admit_page_call(data, PageCall{"main", "main", kApp, true, "plugin:x|a", {}}));
}

}  // namespace
}  // namespace platform
