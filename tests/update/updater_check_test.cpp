// The check against the local HTTPS server: what each kind of answer becomes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <thread>

#include "updater_fixture.h"

namespace {

using platform::UpdaterErrorKind;

class UpdaterCheck : public UpdaterServerTest {};

TEST_F(UpdaterCheck, NewerReleaseForThisSystemIsFound) {
  // The entry's key matches the fixture's Deb bundle type. The signature was not made with key(),
  // so the check reports it without verifying it.
  server().put("newer.json", manifest("1.3.0", "linux-x86_64-deb", "https://127.0.0.1/pkg", "c2ln"));
  auto r = platform::updater_check(updater({server().url("/file/newer.json")}));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(r->has_value());
  const platform::Update& u = **r;
  EXPECT_EQ(u.version, "1.3.0");
  EXPECT_EQ(u.current_version, "0.8.4");
  EXPECT_EQ(u.notes, "Notes of 1.3.0");
  EXPECT_EQ(u.raw_json.at("pub_date"), "2025-01-02T03:04:05Z");
  // The target is the manifest key that matched.
  EXPECT_EQ(u.target, "linux-x86_64-deb");
  EXPECT_EQ(u.download_url, "https://127.0.0.1/pkg");
  EXPECT_EQ(u.signature, "c2ln");

  // The manifest request asks for JSON.
  const auto log = server().requests();
  // Compares whole log lines, path, tab and Accept value, so an additional media type in the
  // header would fail here.
  EXPECT_NE(std::find(log.begin(), log.end(), "/file/newer.json\tapplication/json"), log.end());
}

// The fixture runs as 0.8.4. In semantic-version order 0.8.4-rc.1 < 0.8.4 < 0.8.5-rc.1, so the
// first is no update and the last is one. The entries use the plain system name without "-deb",
// which the check accepts as a fallback.
TEST_F(UpdaterCheck, OnlyANewerVersionCounts) {
  server().put("same.json", manifest("0.8.4", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  server().put("older.json", manifest("0.8.3", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  server().put("pre.json", manifest("0.8.4-rc.1", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  for (const char* name : {"/file/same.json", "/file/older.json", "/file/pre.json"}) {
    auto r = platform::updater_check(updater({server().url(name)}));
    // Two layers: the outer result tells failure from success, the inner optional tells an update
    // from none. An old version is a success with an empty optional.
    ASSERT_TRUE(r) << name << ": " << r.error().message;
    EXPECT_FALSE(r->has_value()) << name;
  }
  // A pre-release of the running version is older; one of the next version is newer.
  server().put("next-pre.json", manifest("0.8.5-rc.1", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  auto r = platform::updater_check(updater({server().url("/file/next-pre.json")}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->has_value());
}

TEST_F(UpdaterCheck, EachAnswerBecomesItsOutcome) {
  server().put("bad.json", "{\"version\": ");
  // Version 9.0.0 is newer, so the missing system entry alone causes the error.
  server().put("other-system.json", manifest("9.0.0", "windows-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  struct Case {
    std::string path;
    std::optional<UpdaterErrorKind> error;  // nothing: no release
    bool timeout = false;
  };
  // The stall cases run into the fixture's one-second read limit, well before its 20-second total
  // limit. A dropped connection has the same error kind as a stall, and just the timeout flag
  // tells them apart.
  const std::vector<Case> cases = {
      {"/status/204", std::nullopt},
      {"/status/404", UpdaterErrorKind::ManifestUnavailable},
      {"/status/500", UpdaterErrorKind::ManifestUnavailable},
      {"/file/bad.json", UpdaterErrorKind::ManifestInvalid},
      {"/file/other-system.json", UpdaterErrorKind::FallbackPlatformsNotInManifest},
      {"/stall/other-system.json", UpdaterErrorKind::HttpFailure, true},
      {"/stallhead/x", UpdaterErrorKind::HttpFailure, true},
      {"/drop/other-system.json", UpdaterErrorKind::HttpFailure},
  };
  for (const auto& c : cases) {
    auto r = platform::updater_check(updater({server().url(c.path)}));
    if (!c.error) {
      ASSERT_TRUE(r) << c.path << ": " << r.error().message;
      EXPECT_FALSE(r->has_value()) << c.path;
      // Without an expected error there is no error() to inspect below.
      continue;
    }
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind, *c.error) << c.path << ": " << r.error().message;
    EXPECT_EQ(platform::http_error_is_timeout(r.error()), c.timeout) << c.path << ": " << r.error().message;
  }
}

TEST_F(UpdaterCheck, TheTotalLimitEndsASlowManifest) {
  server().put("bad.json", "{\"version\": ");
  // The fixture's read limit would also end this stall after a second, so it is set to zero and
  // the case relies on the total limit.
  read_timeout_ = std::chrono::milliseconds(0);
  auto b = builder(config({server().url("/stall/bad.json")}));
  // Replaces the 20 seconds set by builder(), and has to happen before the builder is moved into
  // updater_build.
  b.timeout = std::chrono::seconds(1);
  auto r = platform::updater_check(*platform::updater_build(std::move(b)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::HttpFailure);
  EXPECT_TRUE(platform::http_error_is_timeout(r.error()));
}

TEST_F(UpdaterCheck, AnOversizedManifestIsRefusedAtTheBound) {
  // 300 MB of blanks: only the bound tells it from a manifest still to come.
  constexpr std::uint64_t kHuge = 300'000'000;
  const std::string path = "/huge/" + std::to_string(kHuge);
  // ru_maxrss is a high-water mark that does not fall, so the difference shows how far this check
  // raised the peak. If an earlier test had already pushed it higher, the difference is simply
  // smaller.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  auto r = platform::updater_check(updater({server().url(path)}));
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::ManifestInvalid);
  EXPECT_EQ(r.error().message, "the release manifest from " + server().url(path) + " is larger than 1 MiB");
  // The peak grew by the bound and the client's buffers, not by the answer (ru_maxrss is in KiB).
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);

  // The server stopped once the client stopped reading: what it wrote is the bound plus what the
  // sockets hold.
  std::optional<std::uint64_t> sent;
  // The server logs its count on its own time, possibly after the client has returned, hence the
  // polling with a generous deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!sent && std::chrono::steady_clock::now() < deadline) {
    for (const auto& line : server().requests()) {
      // The 6 skips the tab and "sent " (1 + 5 characters), leaving the digits for stoull.
      if (line.starts_with(path + "\tsent ")) sent = std::stoull(line.substr(path.size() + 6));
    }
    if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(sent);
  // Leaves ample room for socket buffers, yet is about a fifth of the full answer.
  EXPECT_LT(*sent, 64'000'000u);
}

// Order matters in both halves: the failing endpoint stands first, so success proves that the
// second was asked.
TEST_F(UpdaterCheck, TheNextEndpointIsTriedAfterAFailure) {
  server().put("bad.json", "{\"version\": ");
  server().put("next.json", manifest("1.0.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  auto r = platform::updater_check(updater({server().url("/status/404"), server().url("/file/next.json")}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->has_value());
  // After an error of its own and a bad status, that error is the outcome.
  auto e = platform::updater_check(updater({server().url("/file/bad.json"), server().url("/status/404")}));
  ASSERT_FALSE(e);
  // The later 404 would give ManifestUnavailable by itself, so this kind shows that it did not
  // replace the earlier error.
  EXPECT_EQ(e.error().kind, UpdaterErrorKind::ManifestInvalid);
}

TEST_F(UpdaterCheck, TheServerCertificateIsChecked) {
  // Without the test CA the system's store does not know the server's certificate.
  auto c = config({server().url("/status/204")});
  // The same address succeeds with the test CA in other cases, so the missing CA is the one
  // difference.
  c.ca_file.clear();
  auto r = platform::updater_check(*platform::updater_build(builder(std::move(c))));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::HttpFailure);
  EXPECT_FALSE(platform::http_error_is_timeout(r.error()));

  // A certificate for 127.0.0.1 does not pass for another name of the same server.
  auto by_name = platform::updater_check(
      updater({"https://localhost:" + std::to_string(server().port()) + "/status/204"}));
  ASSERT_FALSE(by_name);
  EXPECT_EQ(by_name.error().kind, UpdaterErrorKind::HttpFailure);
}

TEST_F(UpdaterCheck, APackageAddressMustBeHttps) {
  // Version 1.0.0 is newer and the system entry matches, which leaves the http scheme as the
  // reason for refusal.
  server().put("http.json", manifest("1.0.0", "linux-x86_64", "http://127.0.0.1/pkg", "c2ln"));
  auto r = platform::updater_check(updater({server().url("/file/http.json")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::ManifestInvalid);
}

TEST_F(UpdaterCheck, ACustomTargetIsTheOnlyNameLookedFor) {
  server().put("custom.json", manifest("1.0.0", "linux-x86_64-deb", "https://127.0.0.1/pkg", "c2ln"));
  auto b = builder(config({server().url("/file/custom.json")}));
  // Without this call the Deb fixture would find the "-deb" entry. An explicit target switches off
  // the list of fallback names, and the error kind changes with it: PlatformNotInManifest instead
  // of FallbackPlatformsNotInManifest.
  platform::updater_builder_set_text(b, "linux-x86_64");
  auto r = platform::updater_check(*platform::updater_build(std::move(b)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::PlatformNotInManifest);
}

}  // namespace
