/*
 * Checks the application's configuration, package identity and assembled context against fixed
 * values. Build settings go into build_app_config, the version text into build_package_identity,
 * and the asset table into build_app_context, which joins the results into one record. The real
 * build settings are used for the shipped values and made-up ones where the test must show that a
 * setting reaches the output. A change of version, icons or granted commands therefore has to be
 * repeated here.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/build_settings.h"
#include "config/embedded_assets.h"

namespace brovanite {
namespace {

using platform::Json;

// Collects six bits per character and emits a byte whenever eight are there. For "RW", R is 17 and
// W is 22, so the buffer holds 17*64+22 = 1110 with 12 bits; shifting right by 4 gives 69, the
// letter E, and 4 bits wait for the next character. Old bits run off the top of the unsigned
// buffer harmlessly. A character outside the alphabet, a line break included, gives an empty
// string.
std::string base64_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    auto v = alphabet.find(c);
    if (v == std::string::npos) return {};
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(AppConfig, IdentityAndBuildData) {
  auto config = build_app_config(build_settings());
  EXPECT_EQ(config.product_name, "Brovanite");
  EXPECT_EQ(config.app_version, "0.8.4");
  EXPECT_EQ(config.app_identifier, build_settings().app_identifier);
  EXPECT_EQ(config.frontend_dir, "../loading");
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.sidecar_binaries, (std::vector<std::string>{"binaries/brovanite-host"}));
  EXPECT_EQ(config.content_security_policy.size(), 9u);
}

TEST(AppConfig, PluginSettingsAreExactlyTheDeepLinkAndUpdaterObjects) {
  BuildSettings settings{"org.example.product", "updates.example.org", "PUBKEY"};
  auto config = build_app_config(settings);
  ASSERT_EQ(config.plugin_settings.size(), 2u);
  // The compact JSON is compared as text, so an additional, missing or renamed member fails the
  // test.
  EXPECT_EQ(platform::json_compact(config.plugin_settings.at("deep-link")),
            R"({"desktop":{"schemes":["brovanite"]}})");
  EXPECT_EQ(
      platform::json_compact(config.plugin_settings.at("updater")),
      R"({"endpoints":["https://updates.example.org/downloads/brovanite/latest.json"],"pubkey":"PUBKEY",)"
      R"("requireSignedVersion":true,"windows":{"installMode":"passive"}})");
}

TEST(AppConfig, TheBuiltInUpdateKeyIsAMinisignPublicKeyFile) {
  std::string_view key = build_settings().update_pubkey;
  ASSERT_EQ(key.size(), 152u);
  std::string file = base64_decode(key);
  // 152 characters are 38 groups of four, which hold 114 bytes; one padding character makes that
  // 113.
  ASSERT_EQ(file.size(), 113u);
  EXPECT_TRUE(file.starts_with("untrusted comment: ")) << file;
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  std::string key_line = file.substr(newline + 1);
  // 56 base64 characters hold 42 bytes: two for the algorithm, eight for the key id and 32 for the
  // key.
  EXPECT_EQ(key_line.size(), 57u) << "56 characters of base64 and the line break";
  EXPECT_TRUE(key_line.starts_with("RW")) << "an Ed25519 minisign key";
  EXPECT_EQ(file.find("secret"), std::string::npos);
}

TEST(PackageIdentity, TheVersionIsParsedUnderSemanticVersioning) {
  auto package = build_package_identity(kAppVersion);
  ASSERT_TRUE(package) << package.error().message;
  EXPECT_EQ(package->product_name, "Brovanite");
  EXPECT_EQ(package->package_version.major, 0u);
  EXPECT_EQ(package->package_version.minor, 8u);
  EXPECT_EQ(package->package_version.patch, 4u);
  EXPECT_TRUE(package->package_version.pre.empty());
  EXPECT_TRUE(package->package_version.build.empty());
  EXPECT_EQ(platform::semver_display(package->package_version), "0.8.4");
  EXPECT_EQ(package->package_authors, "");
  EXPECT_EQ(package->package_description.size(), 90u);
  EXPECT_EQ(package->package_name, "brovanite");
}

TEST(PackageIdentity, AVersionThatDoesNotParseIsAnError) {
  // These lack a patch number, carry a prefix, have a leading zero in the minor number, or are
  // empty.
  for (const char* bad : {"0.8", "v0.8.4", "0.08.4", ""}) {
    auto package = build_package_identity(bad);
    ASSERT_FALSE(package) << bad;
    EXPECT_TRUE(package.error().message.starts_with("invalid package version")) << package.error().message;
  }
}

TEST(AppContext, TheWholeRecordIsBuilt) {
  auto assets = embedded_asset_table();
  auto context = build_app_context(assets, 0);
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->config.product_name, "Brovanite");
  EXPECT_EQ(context->package.package_name, "brovanite");
  ASSERT_TRUE(context->window_icon);
  EXPECT_EQ(context->window_icon->width, 32u);
  // The table passed in is compared with the one in the context, so the page bytes must arrive
  // unchanged.
  EXPECT_EQ(context->embedded_assets.asset_bytes, assets.asset_bytes);
  EXPECT_TRUE(context->embedded_assets.global_hashes.empty());
  // The page has an entry even though its list of hashes is empty; leaving the entry out would not
  // compare equal.
  EXPECT_EQ(context->embedded_assets.page_hashes,
            (std::map<std::string, std::vector<std::string>>{{"/index.html", {}}}));
  EXPECT_EQ(context->permissions.allowed_commands.size(), 94u);
}

}  // namespace
}  // namespace brovanite
