// Release manifests, system names, the packaging-kind marker texts and the updater settings.
#include <gtest/gtest.h>

#include "platform/plugins/updater/bundle_marker.h"
#include "platform/plugins/updater/manifest.h"
#include "platform/plugins/updater/release.h"
#include "platform/plugins/updater/updater.h"

namespace {

using platform::BundleType;
using platform::UpdaterErrorKind;

// Feeds literal texts to the parts of the updater that need neither server nor key. A manifest is
// parsed first, and that step judges the version but not the platform entries; select_platform
// then tries a list of names against it in order, and a broken entry only comes to light there.
// platform_names makes that list from the system and the packaging kind. The remaining tests cover
// marker texts, content lengths, settings and the endpoint rules of the build. They share no state
// and can run in any order.
TEST(ReleaseManifest, ReadsVersionNotesAndKeepsTheRest) {
  auto m = platform::parse_release_manifest(
      R"({"version":"1.3.0-rc.1","notes":"Fixes","pub_date":17,"platforms":{},"extra":[1]})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version_text, "1.3.0-rc.1");
  EXPECT_EQ(m->notes, "Fixes");
  // The date is a bare number here and still accepted: members the parser does not use stay in raw
  // as they came, unjudged.
  EXPECT_EQ(m->raw.at("pub_date"), 17);
  EXPECT_EQ(m->raw.at("extra"), platform::Json::array({1}));

  // A null note counts as no note. The missing platforms member is no error at this point either.
  auto no_notes = platform::parse_release_manifest(R"({"version":"1.0.0","notes":null})");
  ASSERT_TRUE(no_notes);
  EXPECT_FALSE(no_notes->notes);
}

TEST(ReleaseManifest, UnusableManifestsAreInvalid) {
  // In order: empty, cut off, two wrong root types, no version, a version that is not a string,
  // two that are not full semantic versions, and text after the end of the object.
  for (const char* body : {"", "{", "[]", "\"1.0.0\"", R"({"notes":"x"})", R"({"version":1})",
                           R"({"version":"1.0"})", R"({"version":"v1.0.0"})", "{\"version\":\"1.0.0\"} x"}) {
    auto m = platform::parse_release_manifest(body);
    ASSERT_FALSE(m) << body;
    EXPECT_EQ(m.error().kind, UpdaterErrorKind::ManifestInvalid) << body;
  }
}

TEST(ReleaseManifest, PlatformSelectionPrefersThePackagingSpecificName) {
  auto m = platform::parse_release_manifest(R"({"version":"2.0.0","platforms":{
      "linux-x86_64":{"url":"https://a/plain","signature":"s1"},
      "linux-x86_64-deb":{"url":"https://a/deb","signature":"s2"},
      "linux-x86_64-bad":{"url":5,"signature":"s3"}}})");
  ASSERT_TRUE(m);
  // The names tried are "linux-x86_64-deb", then "linux-x86_64"; the first one present wins,
  // although the plain entry exists too.
  auto deb = platform::select_platform(*m, platform::platform_names("linux-x86_64", BundleType::Deb));
  ASSERT_TRUE(deb);
  EXPECT_EQ(deb->name, "linux-x86_64-deb");
  EXPECT_EQ(deb->url, "https://a/deb");
  // There is no "linux-x86_64-appimage" entry, so the second name, the plain one, is used.
  auto app = platform::select_platform(*m, platform::platform_names("linux-x86_64", BundleType::AppImage));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->url, "https://a/plain");
  // The entry is found but its url is a number. That makes the manifest invalid rather than the
  // platform missing.
  EXPECT_EQ(platform::select_platform(*m, {"linux-x86_64-bad"}).error().kind,
            UpdaterErrorKind::ManifestInvalid);
  // The kind of error depends on how many names were tried: one name gives this kind, several give
  // the fallback kind below.
  EXPECT_EQ(platform::select_platform(*m, {"linux-riscv64"}).error().kind,
            UpdaterErrorKind::PlatformNotInManifest);
  EXPECT_EQ(platform::select_platform(*m, {"linux-riscv64-deb", "linux-riscv64"}).error().kind,
            UpdaterErrorKind::FallbackPlatformsNotInManifest);

  // Without a platforms member the lookup simply finds nothing, whereas a platforms member that is
  // not an object makes the manifest invalid.
  auto none = platform::parse_release_manifest(R"({"version":"2.0.0"})");
  EXPECT_EQ(platform::select_platform(*none, {"linux-x86_64"}).error().kind,
            UpdaterErrorKind::PlatformNotInManifest);
  auto bad = platform::parse_release_manifest(R"({"version":"2.0.0","platforms":[]})");
  EXPECT_EQ(platform::select_platform(*bad, {"linux-x86_64"}).error().kind,
            UpdaterErrorKind::ManifestInvalid);
}

TEST(ReleaseManifest, SystemNames) {
  EXPECT_EQ(platform::platform_names("linux-x86_64", std::nullopt), std::vector<std::string>{"linux-x86_64"});
  EXPECT_EQ(platform::platform_names("linux-x86_64", BundleType::AppImage),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(platform::platform_names("linux-aarch64", BundleType::Rpm),
            (std::vector<std::string>{"linux-aarch64-rpm", "linux-aarch64"}));
  // Msi adds no name of its own to a Linux system, so only the plain one is left.
  EXPECT_EQ(platform::platform_names("linux-x86_64", BundleType::Msi),
            std::vector<std::string>{"linux-x86_64"});
#if defined(__x86_64__)
  EXPECT_EQ(platform::updater_target(), "linux-x86_64");
#endif
}

TEST(BundleMarker, OnlyTheFiveExactTextsNameAKind) {
  // The whole text has to match: the prefix alone, lower case, an extra letter or a different
  // separator all give no kind. Two codes are not the kind's plain name: APP stands for AppImage
  // and NSS for Nsis.
  const std::vector<std::pair<std::string, std::optional<BundleType>>> cases = {
      {"BROVANITE_BUNDLE_MARKER:DEB", BundleType::Deb},
      {"BROVANITE_BUNDLE_MARKER:RPM", BundleType::Rpm},
      {"BROVANITE_BUNDLE_MARKER:APP", BundleType::AppImage},
      {"BROVANITE_BUNDLE_MARKER:MSI", BundleType::Msi},
      {"BROVANITE_BUNDLE_MARKER:NSS", BundleType::Nsis},
      {"BROVANITE_BUNDLE_MARKER:", std::nullopt},
      {"BROVANITE_BUNDLE_MARKER:deb", std::nullopt},
      {"BROVANITE_BUNDLE_MARKER:DEBX", std::nullopt},
      {"BROVANITE_BUNDLE_MARKER_DEB", std::nullopt},
      {"XROVANITE_BUNDLE_MARKER:DEB", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, kind] : cases)
    EXPECT_EQ(platform::bundle_type_from_marker_text(text), kind) << text;
  // This test program was not marked by a package build.
  EXPECT_EQ(platform::bundle_type_marker(), std::nullopt);
}

TEST(ContentLength, OnlyPlainUnsignedDecimals) {
  EXPECT_EQ(platform::parse_content_length("0"), 0u);
  EXPECT_EQ(platform::parse_content_length("1000000"), 1000000u);
  // The largest 64-bit value, 2^64 - 1. One more, in the list below, must be refused instead of
  // wrapping round to 0.
  EXPECT_EQ(platform::parse_content_length("18446744073709551615"), UINT64_MAX);
  // The last entry is "12" in Arabic-Indic digits: only ASCII digits count.
  for (const char* bad : {"", "-1", "+1", "1e3", "12 ", "0x10", "18446744073709551616", "١٢"}) {
    EXPECT_EQ(platform::parse_content_length(bad), std::nullopt) << bad;
  }
}

TEST(UpdaterSettings, ReadsTheFourKeys) {
  auto c = platform::updater_config_from_settings(platform::Json::parse(
      R"({"endpoints":["https://u.example/latest.json"],"pubkey":"abc","requireSignedVersion":true,
          "windows":{"installMode":"passive"}})"));
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->endpoints, std::vector<std::string>{"https://u.example/latest.json"});
  EXPECT_EQ(c->pubkey, "abc");
  EXPECT_TRUE(c->require_signed_version);
  EXPECT_EQ(c->windows_install_mode, "passive");
  // The CA file is not among the keys read from the settings, so it keeps its empty default.
  EXPECT_TRUE(c->ca_file.empty());

  // Settings that are null give the defaults, but a key that is present with the wrong type is an
  // error: endpoints must be a list, and the flag a real boolean.
  EXPECT_TRUE(platform::updater_config_from_settings(platform::Json()));
  EXPECT_FALSE(platform::updater_config_from_settings(platform::Json::parse(R"({"endpoints":"https://x"})")));
  EXPECT_FALSE(
      platform::updater_config_from_settings(platform::Json::parse(R"({"requireSignedVersion":"yes"})")));
}

TEST(UpdaterBuild, NeedsHttpsEndpoints) {
  auto semver = platform::semver_parse("0.8.4");
  ASSERT_TRUE(semver);
  platform::UpdaterConfig none;
  // A default configuration has no endpoints, which already fails the build, before any request.
  EXPECT_EQ(platform::updater_build(platform::updater_builder_new("Brovanite", *semver, none)).error().kind,
            UpdaterErrorKind::InvalidConfig);
  platform::UpdaterConfig plain;
  plain.endpoints = {"http://u.example/latest.json"};
  auto r = platform::updater_build(platform::updater_builder_new("Brovanite", *semver, plain));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::InvalidConfig);
  // The message has to name the refused address, so that the wrong setting can be found.
  EXPECT_NE(r.error().message.find("http://u.example/latest.json"), std::string::npos);
}

}  // namespace
