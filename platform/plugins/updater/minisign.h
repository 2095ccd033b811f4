// Minisign signatures: the public-key and signature files that the `minisign` program writes, and
// the check of a file against them (libsodium's Ed25519, with BLAKE2b-512 for prehashed signatures).
//
// A public-key file is an "untrusted comment:" line and a key line (base64 of "Ed", the 8-byte key
// id and the 32-byte key). A signature file is an "untrusted comment:" line, a signature line
// (base64 of "Ed" for a legacy signature of the file itself or "ED" for one of its BLAKE2b-512 hash,
// the key id and the 64-byte signature), a "trusted comment:" line, and the base64 of the global
// signature over the signature bytes followed by the trusted comment's text.
//
// Release convention: the trusted comment is a list of "name:value" fields separated by tabs or
// blanks, as minisign writes it ("timestamp:1700000000\tfile:brovanite.deb\thashed"); the release
// script adds the field "version:" with the Semantic Versioning text of the release it signs, e.g.
// "timestamp:1700000000\tfile:brovanite_1.2.3_amd64.deb\tversion:1.2.3".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  /// "ED": the signature covers the BLAKE2b-512 hash of the file; "Ed": the file itself.
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

/// Reads the text of a minisign public-key file (the comment line may be left out).
Result<MinisignPublicKey> minisign_parse_public_key(std::string_view file_text);

/// Reads the text of a minisign signature file.
Result<MinisignSignature> minisign_parse_signature(std::string_view file_text);

/// Checks `data` against the signature: same key id, the signature over the file (or its hash), and
/// the global signature over the signature and its trusted comment. The error says which failed.
Status minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> data);

/// The value of the first "version:" field of a trusted comment; nothing when there is none or
/// its value is empty.
std::optional<std::string> trusted_comment_version(std::string_view trusted_comment);

}  // namespace platform
