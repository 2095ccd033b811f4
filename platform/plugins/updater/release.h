// A release's package: its download into memory and the check of its minisign signature against
// the configured public key and the version the manifest announced.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/plugins/updater/updater.h"

namespace platform {

/// Called for each chunk of the package body before it is kept: its size and the package size
/// from Content-Length (nothing when the response gives none or it is not a plain decimal number).
using DownloadChunkFn = std::function<void(std::size_t size, std::optional<std::uint64_t> total)>;

/// Content-Length as a plain unsigned decimal number.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

/// Downloads the package with a GET asking for "application/octet-stream" (unless the release's
/// headers name an Accept value), through a client with no total limit passed through the client
/// configuration hook, then verifies it. A status outside 200-299 is `NetworkFailure` ("Download
/// request failed with status: N"); a client failure is `HttpFailure`; a signature failure is one
/// of the signature kinds.
UpdaterResult<std::vector<std::uint8_t>> update_download(const Update& update,
                                                         const DownloadChunkFn& on_chunk);

/// Verifies `package` against the release's signature with the configured public key, then the
/// version in the signature's trusted comment against the release's version: another version is
/// `SignedForOtherVersion`; none is `SignatureWithoutVersion` when signed versions are required.
UpdaterResult<void> update_signature_verify(const Update& update, std::span<const std::uint8_t> package);

/// The same check on its own parts: the configured key, the release's signature text and the
/// version the manifest announced.
UpdaterResult<void> verify_package_signature(std::string_view pubkey_base64,
                                             std::string_view signature_base64,
                                             std::string_view announced_version, bool require_signed_version,
                                             std::span<const std::uint8_t> package);

}  // namespace platform
