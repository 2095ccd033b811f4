// The package download from the local HTTPS server: sizes, chunks, cut-off and stalled bodies,
// statuses, and the signature check at its end.
#include <gtest/gtest.h>

#include <numeric>

#include "updater_fixture.h"

namespace {

using platform::UpdaterErrorKind;

// Drives the update check and the package download against the local server. A test first signs a
// package and puts it on the server, because the manifest has to carry the signature; release()
// then publishes that manifest and runs a real check on it. The manifest is fetched through /file/
// while the package address inside it goes through the mode under test, so only the transfer
// varies. Progress is tallied in a Seen that the test owns, and the signature is checked after the
// last byte.
class UpdaterDownload : public UpdaterServerTest {
 protected:
  /// A release of `version` whose package is served through `mode` ("/file/", "/chunked/", ...).
  platform::Update release(const std::string& mode, const std::string& name, const std::string& signature,
                           const std::string& version = "1.3.0") {
    server().put(name + ".json", manifest(version, "linux-x86_64", server().url(mode + name), signature));
    auto r = platform::updater_check(updater({server().url("/file/" + name + ".json")}));
    // EXPECT, because ASSERT only compiles in a function that returns void. The result wraps an
    // optional, so both layers have to hold a value.
    EXPECT_TRUE(r && r->has_value());
    return **r;
  }

  // Tally of the progress calls: bytes is their sum, chunks their number, and total keeps what the
  // latest call reported.
  struct Seen {
    std::uint64_t bytes = 0;
    std::size_t chunks = 0;
    std::optional<std::uint64_t> total;
  };
  platform::UpdaterResult<std::vector<std::uint8_t>> download(const platform::Update& u, Seen& seen) {
    return platform::update_download(u, [&seen](std::size_t n, std::optional<std::uint64_t> total) {
      seen.bytes += n;
      ++seen.chunks;
      seen.total = total;
    });
  }

  // 3 MiB and 17 bytes, 3145745 in all, so the body does not end on a round block size.
  std::string package_ = make_package(3 * 1024 * 1024 + 17);
  // Neighbouring 512-byte blocks differ, so a swapped or repeated piece shows up in the
  // comparison: byte 2 is 262 cut to 6, byte 514 is also 6 before the shifted index (1) turns it
  // into 7.
  static std::string make_package(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return s;
  }
};

TEST_F(UpdaterDownload, WithAndWithoutContentLength) {
  const std::string sig = put_signed("pkg.bin", package_, "timestamp:1\tfile:pkg.bin\tversion:1.3.0");
  // The same bytes and signature serve all three modes; each round overwrites pkg.bin.json with
  // the new address.
  for (const std::string mode : {"/file/", "/chunked/", "/redirect/"}) {
    Seen seen;
    auto r = download(release(mode, "pkg.bin", sig), seen);
    ASSERT_TRUE(r) << mode << ": " << r.error().message;
    EXPECT_EQ(std::string(r->begin(), r->end()), package_) << mode;
    EXPECT_EQ(seen.bytes, package_.size()) << mode;
    // More than one call shows that progress is reported during the transfer and not once at its
    // end.
    EXPECT_GT(seen.chunks, 1u) << mode;
    // A chunked response carries no Content-Length, so the total stays unknown. After a redirect
    // the total is that of the package itself.
    if (mode == "/chunked/") {
      EXPECT_EQ(seen.total, std::nullopt);
    } else {
      EXPECT_EQ(seen.total, package_.size()) << mode;
    }
  }
  // The download asks for a package, the check for JSON.
  const auto log = server().requests();
  EXPECT_NE(std::find(log.begin(), log.end(), "/file/pkg.bin\tapplication/octet-stream"), log.end());
}

TEST_F(UpdaterDownload, TheReleaseHeadersMayNameTheirOwnAccept) {
  const std::string sig = put_signed("accept.bin", package_, "version:1.3.0");
  // Written out instead of using release(), because the headers have to be on the builder before
  // it is built.
  server().put("accept.bin.json", manifest("1.3.0", "linux-x86_64", server().url("/file/accept.bin"), sig));
  auto b = builder(config({server().url("/file/accept.bin.json")}));
  // Set once on the builder, the header reaches the download through the update that the check
  // returned, and replaces the default application/octet-stream there.
  platform::updater_builder_headers(b, {{"Accept", "application/x-brovanite"}});
  auto r = platform::updater_check(*platform::updater_build(std::move(b)));
  ASSERT_TRUE(r && r->has_value());
  ASSERT_TRUE(platform::update_download(**r, {}));
  const auto log = server().requests();
  EXPECT_NE(std::find(log.begin(), log.end(), "/file/accept.bin\tapplication/x-brovanite"), log.end());
}

TEST_F(UpdaterDownload, ABodyLongerThanItsContentLengthIsCutAtTheLength) {
  const std::string sig = put_signed("long.bin", package_, "version:1.3.0");
  Seen seen;
  auto r = download(release("/long/", "long.bin", sig), seen);
  // Success already shows that the surplus was dropped before the signature check, which covers
  // the exact bytes.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->size(), package_.size());
  EXPECT_EQ(seen.bytes, package_.size());
}

TEST_F(UpdaterDownload, FailuresOfTheTransfer) {
  const std::string sig = put_signed("cut.bin", package_, "version:1.3.0");
  struct Case {
    std::string mode;
    UpdaterErrorKind kind;
    bool timeout;
    std::string text;
  };
  // The package name is appended to the mode, so the last two addresses end in "#cut.bin". A
  // fragment is not sent to the server, which sees just /status/404 or /status/503.
  const std::vector<Case> cases = {
      {"/drop/", UpdaterErrorKind::HttpFailure, false, ""},
      {"/stall/", UpdaterErrorKind::HttpFailure, true, ""},
      {"/status/404#", UpdaterErrorKind::NetworkFailure, false, "Download request failed with status: 404"},
      {"/status/503#", UpdaterErrorKind::NetworkFailure, false, "Download request failed with status: 503"},
  };
  for (const auto& c : cases) {
    Seen seen;
    auto r = download(release(c.mode, "cut.bin", sig), seen);
    ASSERT_FALSE(r) << c.mode;
    EXPECT_EQ(r.error().kind, c.kind) << c.mode << ": " << r.error().message;
    // A dropped and a stalled body share one error kind; only this flag tells them apart.
    EXPECT_EQ(platform::http_error_is_timeout(r.error()), c.timeout) << c.mode;
    if (!c.text.empty()) {
      EXPECT_EQ(platform::updater_error_display(r.error()), c.text);
      EXPECT_EQ(seen.chunks, 0u);  // an error page's body is no progress
    }
  }
}

TEST_F(UpdaterDownload, ThePackageIsVerifiedAtTheEnd) {
  const std::string good = put_signed("v.bin", package_, "version:1.3.0");
  std::string tampered = package_;
  // One flipped bit in the middle keeps the length, so only the signature can tell.
  tampered[tampered.size() / 2] ^= 1;
  server().put("tampered.bin", tampered);
  EXPECT_EQ(platform::update_download(release("/file/", "tampered.bin", good), {}).error().kind,
            UpdaterErrorKind::SignatureCheckFailed);

  // Correctly signed, but for 1.2.0, while release() announces 1.3.0: an older package cannot pass
  // as the new one.
  const std::string other = put_signed("other.bin", package_, "version:1.2.0");
  auto r = platform::update_download(release("/file/", "other.bin", other), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::SignedForOtherVersion);
  EXPECT_EQ(r.error().signed_version, "1.2.0");
  EXPECT_EQ(r.error().announced_version, "1.3.0");

  const std::string none = put_signed("none.bin", package_, std::nullopt);
  EXPECT_EQ(platform::update_download(release("/file/", "none.bin", none), {}).error().kind,
            UpdaterErrorKind::SignatureWithoutVersion);

  // A well-formed signature with the right version, made with a key other than the configured one.
  update_testing::SigningKey stranger;
  const std::string path = work_.file("stranger.bin");
  update_testing::write_file(path, package_);
  server().put("stranger.bin", package_);
  EXPECT_EQ(
      platform::update_download(release("/file/", "stranger.bin", stranger.sign(path, "version:1.3.0")), {})
          .error()
          .kind,
      UpdaterErrorKind::SignatureCheckFailed);
}

}  // namespace
