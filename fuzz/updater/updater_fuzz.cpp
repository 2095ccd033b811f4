// Arbitrary bytes as what an update endpoint and the configuration hand the updater: a release
// manifest, minisign public-key and signature files, base64 texts, and a whole signature check
// (public key, signature and package split at NUL bytes). Then the input as a package, signed here
// with a key made for the run: that signature verifies, and every change of the package, the
// signature, its trusted comment or the key is refused.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugins/updater/base64.h"
#include "platform/plugins/updater/manifest.h"
#include "platform/plugins/updater/minisign.h"
#include "platform/plugins/updater/release.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

struct Key {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
};

const Key& run_key() {
  static const Key key = [] {
    if (sodium_init() < 0) std::abort();
    Key k;
    randombytes_buf(k.id.data(), k.id.size());
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    return k;
  }();
  return key;
}

std::string raw(const void* bytes, std::size_t n) { return std::string(static_cast<const char*>(bytes), n); }

/// The parts of a minisign signature file, so that each can be changed before it is written.
struct Signed {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
};

Signed sign(Bytes package, bool prehashed, const std::string& version) {
  const Key& key = run_key();
  Signed s;
  s.prehashed = prehashed;
  s.key_id = key.id;
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
    crypto_sign_detached(s.signature.data(), nullptr, hash.data(), hash.size(), key.sk.data());
  } else {
    crypto_sign_detached(s.signature.data(), nullptr, package.data(), package.size(), key.sk.data());
  }
  s.trusted_comment = "timestamp:1700000000\tfile:brovanite.deb\tversion:" + version;
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  crypto_sign_detached(s.global.data(), nullptr, global.data(), global.size(), key.sk.data());
  return s;
}

/// base64 of the signature file, as a release manifest carries it.
std::string signature_text(const Signed& s) {
  const std::string line = (s.prehashed ? "ED" : "Ed") + raw(s.key_id.data(), s.key_id.size()) +
                           raw(s.signature.data(), s.signature.size());
  return platform::base64_encode("untrusted comment: signature from minisign secret key\n" +
                                 platform::base64_encode(line) + "\ntrusted comment: " + s.trusted_comment +
                                 "\n" + platform::base64_encode(raw(s.global.data(), s.global.size())) +
                                 "\n");
}

/// base64 of the public-key file, as the configuration carries it.
std::string key_text(const std::array<std::uint8_t, 8>& id, const std::array<std::uint8_t, 32>& pk) {
  return platform::base64_encode(
      "untrusted comment: minisign public key\n" +
      platform::base64_encode("Ed" + raw(id.data(), id.size()) + raw(pk.data(), pk.size())) + "\n");
}

bool verifies(const std::string& key, const Signed& s, Bytes package, std::string_view version = "1.0.0") {
  return platform::verify_package_signature(key, signature_text(s), version, true, package).has_value();
}

void check(bool condition) {
  if (!condition) std::abort();
}

void check_signatures(Bytes package) {
  const Key& run = run_key();
  const std::string key = key_text(run.id, run.pk);
  // Where to change things, taken from the input so that every position is tried.
  const std::size_t pick = package.empty() ? 0 : package[0] + 256u * package[package.size() - 1];
  const auto bit = static_cast<std::uint8_t>(1u << (pick % 8));
  const bool prehashed = pick % 3 != 0;

  const Signed good = sign(package, prehashed, "1.0.0");
  check(verifies(key, good, package));

  if (!package.empty()) {
    std::vector<std::uint8_t> changed(package.begin(), package.end());
    changed[pick % changed.size()] ^= bit;
    check(!verifies(key, good, changed));
    changed.assign(package.begin(), package.end() - 1);  // one byte short
    check(!verifies(key, good, changed));
  }
  std::vector<std::uint8_t> longer(package.begin(), package.end());
  longer.push_back(0);
  check(!verifies(key, good, longer));

  Signed s = good;
  s.signature[pick % s.signature.size()] ^= bit;
  check(!verifies(key, s, package));
  s = good;
  s.global[pick % s.global.size()] ^= bit;
  check(!verifies(key, s, package));
  s = good;
  s.key_id[pick % s.key_id.size()] ^= bit;
  check(!verifies(key, s, package));
  s = good;
  s.prehashed = !s.prehashed;
  check(!verifies(key, s, package));
  s = good;
  s.trusted_comment.back() = '1';  // "version:1.0.1" under the global signature of "1.0.0"
  check(!verifies(key, s, package));
  // A signature for another version, and the right one for a release announced as another version.
  check(!verifies(key, sign(package, prehashed, "1.0.1"), package));
  check(!verifies(key, good, package, "1.0.1"));

  std::array<std::uint8_t, 32> other_pk = run.pk;
  other_pk[pick % other_pk.size()] ^= bit;
  check(!verifies(key_text(run.id, other_pk), good, package));
  std::array<std::uint8_t, 8> other_id = run.id;
  other_id[pick % other_id.size()] ^= bit;
  check(!verifies(key_text(other_id, run.pk), good, package));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto manifest = platform::parse_release_manifest(text)) {
    (void)platform::select_platform(*manifest,
                                    platform::platform_names("linux-x86_64", platform::BundleType::Deb));
    (void)platform::select_platform(*manifest, {"linux-x86_64"});
  }
  (void)platform::minisign_parse_public_key(text);
  (void)platform::minisign_parse_signature(text);
  (void)platform::trusted_comment_version(text);
  (void)platform::parse_content_length(text);
  if (auto decoded = platform::base64_decode(text)) {
    (void)platform::minisign_parse_signature(*decoded);
    (void)platform::minisign_parse_public_key(*decoded);
  }

  const std::size_t a = text.find('\0');
  if (a != std::string_view::npos) {
    const std::string_view key = text.substr(0, a);
    std::string_view rest = text.substr(a + 1);
    const std::size_t b = rest.find('\0');
    const std::string_view signature = rest.substr(0, b);
    const std::string_view package = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
    (void)platform::verify_package_signature(
        key, signature, "1.0.0", true,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
  }

  check_signatures(Bytes(data, size));
  return 0;
}
