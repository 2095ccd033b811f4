/*
 * Parses minisign key and signature files and checks data against them with libsodium. Both
 * parsers split the text with file_lines, decode the base64 and test exact lengths before filling
 * fixed-size arrays, so minisign_verify can rely on the sizes. It compares key ids, then checks
 * the signature over the data, then the global one over the trusted comment. What
 * trusted_comment_version reads is therefore vouched for by the key only after minisign_verify has
 * succeeded.
 */
#include "platform/plugins/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "platform/plugins/updater/base64.h"

namespace platform {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The blank at the end belongs to the prefix. The global signature covers only the text after it,
// so leaving it in the comment would make the check fail.
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // sodium_init answers 0 at first, 1 when already done and -1 on failure. The static runs it
  // once, even with several threads, and a failure is remembered too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The file's lines without their "\n" and one "\r" before it; a last line without "\n" counts,
// empty lines at the end do not.
std::vector<std::string_view> file_lines(std::string_view text) {
  // The views point into the caller's text and live no longer than it does. "a\r\nb\n\n" first
  // yields "a", "b" and an empty line, which is then dropped.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Copies N bytes without checking that they are there; the callers test the decoded length
// beforehand.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  std::memcpy(out.data(), from.data(), N);
}

}  // namespace

Result<MinisignPublicKey> minisign_parse_public_key(std::string_view file_text) {
  auto lines = file_lines(file_text);
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) return fail("the public key is not a minisign public-key file");
  const auto raw = base64_decode(lines.front());
  if (!raw) return fail("the public key line is not base64");
  // 42 is 2 bytes of algorithm, 8 of key id and 32 of key, matching the offsets 2 and 10 used
  // below.
  if (raw->size() != 42) return fail("the public key has the wrong length");
  if (raw->substr(0, 2) != "Ed") return fail("the public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_bytes(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<MinisignSignature> minisign_parse_signature(std::string_view file_text) {
  const auto lines = file_lines(file_text);
  if (lines.size() != 4) return fail("the signature is not a minisign signature file");
  if (!lines[0].starts_with(kUntrusted)) return fail("the signature lacks its untrusted comment line");
  const auto sig = base64_decode(lines[1]);
  // 74 is 2 bytes of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74) return fail("the signature line is malformed");
  MinisignSignature out;
  const std::string_view alg = std::string_view(*sig).substr(0, 2);
  // The two algorithm marks differ only in the case of the second letter, so the comparison must
  // stay case-sensitive.
  if (alg == "ED") {
    out.prehashed = true;
  } else if (alg != "Ed") {
    return fail("the signature uses an unknown algorithm");
  }
  copy_bytes(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*sig).substr(10, 64));
  if (!lines[2].starts_with(kTrusted)) return fail("the signature lacks its trusted comment line");
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  const auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return fail("the global signature line is malformed");
  copy_bytes(out.global_signature, *global);
  return out;
}

Status minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return fail("the signature library could not be started");
  // The key id is only a label that yields a clearer error for a wrong key. The proof lies in the
  // signature checks that follow.
  if (key.key_id != signature.key_id) return fail("the package was signed with another key");
  int rc;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    static_assert(crypto_generichash_BYTES_MAX == 64);
    // Hashes without a key to the full 64 bytes; the signature is then checked over those 64 bytes
    // as its message.
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return fail("the package's signature does not match its contents");
  // The order must match what was signed: the 64 signature bytes, then the comment. A comment of
  // 20 bytes gives a message of 84.
  std::vector<std::uint8_t> global;
  global.reserve(signature.signature.size() + signature.trusted_comment.size());
  global.insert(global.end(), signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail("the signature's trusted comment does not match its global signature");
  }
  return {};
}

// "timestamp:1\tversion:1.2.3" splits into two fields and gives "1.2.3". The name must start its
// field, so "file:version:9" does not count. The first match decides even when empty: "version:
// version:2" gives nothing.
std::optional<std::string> trusted_comment_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  std::size_t pos = 0;
  while (pos < trusted_comment.size()) {
    const std::size_t end = trusted_comment.find_first_of(" \t", pos);
    const std::string_view field =
        trusted_comment.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (field.starts_with(kField)) {
      const std::string_view value = field.substr(kField.size());
      if (value.empty()) return std::nullopt;
      return std::string(value);
    }
    if (end == std::string_view::npos) break;
    // Steps over one separator. Two in a row produce an empty field, which matches nothing.
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace platform
