// Minisign keys and signatures made by the minisign program, checked by the updater's own reader,
// and the mapping of each kind of bad signature to its updater error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plugins/updater/base64.h"
#include "platform/plugins/updater/minisign.h"
#include "platform/plugins/updater/release.h"
#include "update_testkit.h"

namespace {

using platform::UpdaterErrorKind;
using update_testing::read_file;
using update_testing::SigningKey;
using update_testing::TempDir;
using update_testing::write_file;

// Signs packages with minisign keys and lets the updater's own reader judge the result. The first
// tests cover the layers below on literal input: base64, the version field of the trusted comment,
// and the shape of key and signature files. The fixture then signs a file on disk and verifies the
// same bytes from memory, passing the whole signature file as base64. The checks build on each
// other: base64, text, signature, then the version, so each bad input is made to pass the earlier
// steps and fail at one.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Base64, DecodesOnlyStrictStandardBase64) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  };
  const std::vector<Case> cases = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"Zm9vYg==", std::string("foob")},
      {"Zg", std::nullopt},         // missing padding
      {"Zh==", std::nullopt},       // stray bits in the last character
      {"Zm9=", std::nullopt},       // stray bits
      {"Z===", std::nullopt},       // too much padding
      {"Zg==Zg==", std::nullopt},   // padding before the end
      {"Zm9v\n", std::nullopt},     // a line break
      {"Zm-v", std::nullopt},       // URL-safe alphabet
      {"Zm9v YmFy", std::nullopt},  // a blank
      {"=Zm9", std::nullopt},
  };
  // A text that decodes must also encode back to itself, so each byte string has a single accepted
  // spelling. "f" is "Zg==": g is 100000, whose last four bits are unused and must be 0. The h of
  // "Zh==" is 100001 and is refused.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::base64_decode(c.text), c.decoded) << c.text;
    if (c.decoded) {
      EXPECT_EQ(platform::base64_encode(*c.decoded), c.text);
    }
  }
}

TEST(TrustedComment, VersionIsTheValueOfTheFirstVersionField) {
  // Fields are separated by tabs or blanks, and a field counts only if it starts with "version:".
  // When two do, the first one decides, as in the row with 1.2.3-rc.1+b5 and 2.0.0.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"timestamp:1700000000\tfile:a.deb\tversion:1.2.3", "1.2.3"},
      {"version:1.2.3 file:a.deb", "1.2.3"},
      {"timestamp:1700000000\tfile:a.deb\thashed", std::nullopt},
      {"file:version:1.2.3", std::nullopt},  // "version:" inside another field's value
      {"version: 1.2.3", std::nullopt},      // empty value
      {"xversion:1.2.3", std::nullopt},
      {"version:1.2.3-rc.1+b5 version:2.0.0", "1.2.3-rc.1+b5"},
      {"", std::nullopt},
  };
  for (const auto& [comment, version] : cases)
    EXPECT_EQ(platform::trusted_comment_version(comment), version) << comment;
}

TEST(MinisignFiles, MalformedKeysAndSignaturesAreRefused) {
  EXPECT_FALSE(platform::minisign_parse_public_key(""));
  EXPECT_FALSE(platform::minisign_parse_public_key("untrusted comment: x\nnot base64!\n"));
  // Valid base64 that starts like a key, but has 10 bytes where a minisign public key has 42: two
  // for the algorithm, eight for the key id and 32 for the key.
  EXPECT_FALSE(platform::minisign_parse_public_key("untrusted comment: x\n" +
                                                   platform::base64_encode("Ed12345678") + "\n"));
  // A signature file has four lines; here there is one, and below there are four with unusable
  // content.
  EXPECT_FALSE(platform::minisign_parse_signature("untrusted comment: x\n"));
  EXPECT_FALSE(platform::minisign_parse_signature("a\nb\nc\nd\n"));
}

class SignedPackage : public ::testing::Test {
 protected:
  // The keys are made once for the whole suite and only read by the tests, so no test can affect
  // another through them.
  static void SetUpTestSuite() {
    key_ = new SigningKey();
    other_key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_key_;
  }

  // Signing works on a file, so the package is written out first; its bytes are the ones the tests
  // later pass as data.
  std::string package_path() {
    const std::string path = dir_.file("package.bin");
    write_file(path, package_);
    return path;
  }

  // The defaults describe the strict case: version 1.3.0 announced, a signed version required, and
  // the suite's own key. A null key stands for that key, as a default argument cannot name it
  // directly here.
  platform::UpdaterResult<void> verify(const std::string& signature, const std::string& data,
                                       std::string_view announced = "1.3.0", bool required = true,
                                       const SigningKey* key = nullptr) {
    return platform::verify_package_signature((key ? key : key_)->pubkey_base64(), signature, announced,
                                              required, bytes_of(data));
  }

  static SigningKey* key_;
  static SigningKey* other_key_;
  TempDir dir_;
  std::string package_ = std::string(100000, 'p') + "end";
};
SigningKey* SignedPackage::key_ = nullptr;
SigningKey* SignedPackage::other_key_ = nullptr;

TEST_F(SignedPackage, PrehashedAndLegacySignaturesVerify) {
  // A prehashed signature covers a hash of the file and a legacy one the file itself. Both have to
  // be accepted, and the reader must tell them apart.
  for (const bool legacy : {false, true}) {
    const auto text =
        key_->signature_file_text(package_path(), "timestamp:1\tfile:package.bin\tversion:1.3.0", legacy);
    auto sig = platform::minisign_parse_signature(text);
    ASSERT_TRUE(sig) << sig.error().message;
    EXPECT_EQ(sig->prehashed, !legacy);
    EXPECT_EQ(sig->trusted_comment, "timestamp:1\tfile:package.bin\tversion:1.3.0");
    auto ok = verify(platform::base64_encode(text), package_);
    EXPECT_TRUE(ok) << ok.error().message;
  }
}

TEST_F(SignedPackage, EachBadSignatureIsItsOwnKind) {
  const std::string good = key_->sign(package_path(), "timestamp:1\tfile:package.bin\tversion:1.3.0");
  std::string tampered = package_;
  // One changed byte at an unchanged length.
  tampered[5000] = 'q';

  EXPECT_EQ(verify(good, tampered).error().kind, UpdaterErrorKind::SignatureCheckFailed);
  // The signature is good and the package untouched; only the public key it is checked against is
  // another one.
  EXPECT_EQ(verify(good, package_, "1.3.0", true, other_key_).error().kind,
            UpdaterErrorKind::SignatureCheckFailed);
  EXPECT_EQ(verify("not base64!", package_).error().kind, UpdaterErrorKind::SignatureNotBase64);
  // The base64 is correct, but the bytes are not valid UTF-8, so this fails one step later than
  // the case above.
  EXPECT_EQ(verify(platform::base64_encode("\xff\xfe\x80 not text"), package_).error().kind,
            UpdaterErrorKind::SignatureNotText);
  EXPECT_EQ(verify(platform::base64_encode("untrusted comment: x\n"), package_).error().kind,
            UpdaterErrorKind::SignatureCheckFailed);

  // The trusted comment is covered by the global signature: changing it is caught.
  const std::string text = key_->signature_file_text(package_path(), "timestamp:1\tversion:1.2.0");
  std::string edited = text;
  // Both versions are 13 characters long, so only the signed text changes and the layout of the
  // file stays intact. The package's own signature still fits, which leaves the global one to
  // notice.
  edited.replace(edited.find("version:1.2.0"), 13, "version:1.3.0");
  EXPECT_EQ(verify(platform::base64_encode(edited), package_).error().kind,
            UpdaterErrorKind::SignatureCheckFailed);

  // A broken public key setting fails the check rather than passing it.
  EXPECT_EQ(platform::verify_package_signature("AAAA", good, "1.3.0", true, bytes_of(package_)).error().kind,
            UpdaterErrorKind::SignatureCheckFailed);
}

TEST_F(SignedPackage, TheSignedVersionMustBeTheAnnouncedOne) {
  // The signature itself is valid, so the refusal rests on the version alone.
  const std::string other = key_->sign(package_path(), "timestamp:1\tfile:package.bin\tversion:1.2.0");
  auto r = verify(other, package_, "1.3.0");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::SignedForOtherVersion);
  EXPECT_EQ(r.error().signed_version, "1.2.0");
  EXPECT_EQ(r.error().announced_version, "1.3.0");
  // Another version is refused whether or not signed versions are required.
  EXPECT_EQ(verify(other, package_, "1.3.0", false).error().kind, UpdaterErrorKind::SignedForOtherVersion);

  const std::string none = key_->sign(package_path(), std::nullopt);  // minisign's default comment
  // The same signature gives both results: without a version it is refused when one is required
  // and accepted when not. The setting relaxes only a missing version, never a different one.
  EXPECT_EQ(verify(none, package_, "1.3.0", true).error().kind, UpdaterErrorKind::SignatureWithoutVersion);
  EXPECT_TRUE(verify(none, package_, "1.3.0", false));
}

}  // namespace
