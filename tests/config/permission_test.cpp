/*
 * Checks the permission manifests, the grant resolved from them and the document of commands that
 * do not run. The tests read one shared PermissionData from data(), except the failure test, which
 * starts from fresh manifests. The first two fix the size and shape of the manifests, the next two
 * what the main window is granted and which grants are refused. The last compares the manifests'
 * commands with the available page commands and the document, so adding or enabling a command
 * means changing that document too.
 */
#include "config/permission_manifests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/commands/page_commands.h"
#include "platform/web/grant.h"

namespace brovanite {
namespace {

using platform::PermissionData;
using platform::PermissionManifest;

// The data is built once, on first use, and then shared read-only. If the build fails, the failure
// is recorded in the test that called first, and later tests see an empty PermissionData.
const PermissionData& data() {
  static const PermissionData built = [] {
    auto d = build_permission_data();
    if (!d) ADD_FAILURE() << d.error().message;
    return d ? std::move(*d) : PermissionData{};
  }();
  return built;
}

// A set counts a command once although both an allowing and a denying permission name it, so 32
// permissions of core:app come to 16 commands.
std::set<std::string> commands_of(const PermissionManifest& manifest) {
  std::set<std::string> out;
  for (const auto& [id, entry] : manifest.permissions) {
    out.insert(entry.commands_allowed.begin(), entry.commands_allowed.end());
    out.insert(entry.commands_denied.begin(), entry.commands_denied.end());
  }
  return out;
}

TEST(PermissionManifests, CountsPerManifest) {
  struct Counts {
    const char* id;
    std::size_t permissions, commands, default_members;
  };
  // Permissions are normally twice the commands. Two manifests differ: dialog has 10 for 3
  // commands because its ask and confirm forms name the message command, and opener has 7 for 3
  // because one permission carries only a scope.
  const Counts expected[] = {
      {"core", 0, 0, 9},
      {"core:app", 32, 16, 8},
      {"core:event", 8, 4, 4},
      {"core:image", 10, 5, 5},
      {"core:menu", 44, 22, 22},
      {"core:path", 16, 8, 8},
      {"core:resources", 2, 1, 1},
      {"core:tray", 24, 12, 12},
      {"core:webview", 36, 18, 4},
      {"core:window", 158, 79, 28},
      {"deep-link", 8, 4, 1},
      {"dialog", 10, 3, 3},
      {"notification", 34, 17, 17},
      {"opener", 7, 3, 3},
      {"updater", 8, 4, 4},
  };
  const auto& manifests = data().permission_manifests;
  // With the size fixed at 15 and each listed id required below, no other manifest can be present.
  ASSERT_EQ(manifests.size(), 15u);
  std::size_t total = 0;
  for (const auto& e : expected) {
    ASSERT_TRUE(manifests.contains(e.id)) << e.id;
    const auto& m = manifests.at(e.id);
    EXPECT_EQ(m.permissions.size(), e.permissions) << e.id;
    EXPECT_EQ(commands_of(m).size(), e.commands) << e.id;
    EXPECT_EQ(m.default_set.permissions.size(), e.default_members) << e.id;
    EXPECT_EQ(m.default_set.identifier, "default");
    EXPECT_EQ(m.default_set.description, "");
    total += m.permissions.size();
  }
  EXPECT_EQ(total, 397u);
}

TEST(PermissionManifests, ShapeOfThePermissions) {
  const auto& manifests = data().permission_manifests;
  EXPECT_EQ(manifests.at("core").default_set.permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  std::size_t scope_only = 0;
  for (const auto& [id, manifest] : manifests) {
    for (const auto& [name, entry] : manifest.permissions) {
      EXPECT_EQ(name, entry.identifier);
      std::size_t named = entry.commands_allowed.size() + entry.commands_denied.size();
      // A permission that names no command carries only a scope and has no denying twin, so it is
      // counted and skips the checks below.
      if (named == 0) {
        ++scope_only;
        continue;
      }
      EXPECT_EQ(named, 1u) << id << " " << name << ": one command per permission";
      // The prefix and the filled list must agree: an "allow-" name has its command in the allowed
      // list, and with one command in total any other name has it in the denied list.
      EXPECT_EQ(name.starts_with("allow-"), entry.commands_allowed.size() == 1) << id << " " << name;
      EXPECT_FALSE(entry.scope_allowed || entry.scope_denied) << id << " " << name;
      // Every allowing permission has its denying twin.
      std::string twin = name.starts_with("allow-") ? "deny-" + name.substr(6) : "allow-" + name.substr(5);
      // The prefixes have six and five characters, so "deny-ask" becomes "allow-ask" and the other
      // way round.
      EXPECT_TRUE(manifest.permissions.contains(twin)) << id << " " << name;
    }
  }
  EXPECT_EQ(scope_only, 1u);
  // This is the one permission counted in scope_only: it has a scope, and the loop above allows
  // none on a permission that names a command.
  const auto& urls = manifests.at("opener").permissions.at("allow-default-urls");
  EXPECT_EQ(*urls.scope_allowed,
            (std::vector<platform::Json>{
                {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
  EXPECT_FALSE(urls.scope_denied);
  for (const char* form : {"allow-ask", "deny-ask", "allow-confirm", "deny-confirm"}) {
    const auto& entry = manifests.at("dialog").permissions.at(form);
    // Only one of the two lists is filled, so this picks the command whichever way the form
    // points.
    auto commands = entry.commands_allowed.empty() ? entry.commands_denied : entry.commands_allowed;
    EXPECT_EQ(commands, (std::vector<std::string>{"message"})) << form;
  }
}

TEST(ResolvedGrant, NinetyFourKeysEachWithOneEntryForMain) {
  const auto& allowed = data().allowed_commands;
  ASSERT_EQ(allowed.size(), 94u);
  std::map<std::string, int> per_plugin;
  for (const auto& [key, entries] : allowed) {
    // The counts per plugin add up to the 94 keys. For the core manifests they equal the
    // default_members column of the table above, so each default member there gives one key.
    ++per_plugin[platform::plugin_id_of_key(key)];
    ASSERT_EQ(entries.size(), 1u) << key;
    const auto& entry = entries.front();
    ASSERT_EQ(entry.window_patterns.size(), 1u) << key;
    EXPECT_EQ(entry.window_patterns.front().source(), "main");
    EXPECT_TRUE(entry.webview_patterns.empty());
    EXPECT_TRUE(entry.local_only);
    EXPECT_FALSE(entry.remote_origin);
    EXPECT_FALSE(entry.scope_ref);
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"core:app", 8},
                                                    {"core:event", 4},
                                                    {"core:image", 5},
                                                    {"core:menu", 22},
                                                    {"core:path", 8},
                                                    {"core:resources", 1},
                                                    {"core:tray", 12},
                                                    {"core:webview", 4},
                                                    {"core:window", 28},
                                                    {"opener", 2}}));
  EXPECT_TRUE(allowed.contains("plugin:opener|open_url"));
  EXPECT_TRUE(allowed.contains("plugin:opener|reveal_item_in_dir"));
  EXPECT_FALSE(allowed.contains("plugin:opener|open_path"));
  EXPECT_TRUE(data().denied_commands.empty());
  EXPECT_TRUE(data().command_scopes.empty());
  ASSERT_EQ(data().plugin_scopes.size(), 1u);
  const auto& opener = data().plugin_scopes.at("opener");
  // The four entries are as many as the URL patterns of allow-default-urls; they belong to the
  // plugin as a whole, which is why no command entry has a scope_ref.
  EXPECT_EQ(opener.allowed.size(), 4u);
  EXPECT_TRUE(opener.denied.empty());
}

TEST(ResolvedGrant, AnUnknownReferenceOrABadPatternFailsTheBuild) {
  PermissionData d;
  d.permission_manifests = build_permission_manifests();
  // Each grant has a single defect: an unknown manifest, an unknown permission in a known
  // manifest, and a window pattern with an unclosed bracket. The last uses a reference that
  // exists, so only the pattern can make it fail.
  EXPECT_FALSE(platform::resolve_window_grant(d, {"x", {"main"}, {}, true, {"core:nowhere:default"}}));
  EXPECT_FALSE(platform::resolve_window_grant(d, {"x", {"main"}, {}, true, {"opener:allow-fly"}}));
  EXPECT_FALSE(platform::resolve_window_grant(d, {"x", {"ma[in"}, {}, true, {"opener:default"}}));
}

/// Every command of the manifests either runs or is listed in docs/commands-not-available.md.
TEST(CommandsNotAvailable, TheDocumentListsExactlyTheCommandsThatDoNotRun) {
  std::set<std::string> all;
  for (const auto& [id, manifest] : data().permission_manifests) {
    // Keys join the manifest id and the command, so commands of the same name in two manifests
    // stay apart.
    for (const auto& command : commands_of(manifest)) all.insert(platform::command_key(id, command));
  }
  std::set<std::string> available;
  for (const auto& key : platform::available_page_commands()) {
    // A command that runs must be in a manifest; otherwise it would drop out of the difference
    // taken below without notice.
    EXPECT_TRUE(all.contains(key)) << key << " runs but is in no manifest";
    available.insert(key);
  }
  const char* source_dir = std::getenv("BROVANITE_SOURCE_DIR");
  if (!source_dir) source_dir = BROVANITE_SOURCE_ROOT;
  std::ifstream in(std::string(source_dir) + "/docs/commands-not-available.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string doc = text.str();
  std::set<std::string> listed;
  // An item counts only at the start of a line, after a line break, so keys mentioned in running
  // text are ignored. Group 1 is the whole key without its backticks.
  std::regex key("\n- `((core:[a-z]+|plugin:[a-z-]+)\\|[a-z_]+)`");  // the list items
  // The iterator keeps pointing into doc and at key, so both must be named objects that outlive
  // the loop.
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), key); it != std::sregex_iterator(); ++it) {
    listed.insert((*it)[1]);
  }
  std::set<std::string> expected;
  for (const auto& k : all) {
    if (!available.contains(k)) expected.insert(k);
  }
  // Checking both directions gives set equality, and each wrong key is named in its own message.
  for (const auto& k : expected) EXPECT_TRUE(listed.contains(k)) << k << " does not run and is not listed";
  for (const auto& k : listed)
    EXPECT_TRUE(expected.contains(k)) << k << " is listed but runs or does not exist";
}

}  // namespace
}  // namespace brovanite
