/*
 * Fetches a package into memory and hands it out only after its signature has been checked.
 * download_package gives http_get two handlers that share its local variables: one judges the
 * status and notes the announced size, the other reports and appends each chunk. A handler that
 * refuses answers false and leaves its reason in a local, which is read once http_get has returned
 * without an error of its own. The collected bytes then pass through update_signature_verify to
 * verify_package_signature.
 */
#include "platform/plugins/updater/release.h"

#include <new>

#include "platform/base/text.h"
#include "platform/plugins/updater/base64.h"
#include "platform/plugins/updater/minisign.h"
#include "platform/plugins/updater/module.h"

namespace platform {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
  // unread, even if it only has leading zeros.
  if (value.empty() || value.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which would wrap silently. With n = 1844674407370955161, a
    // digit of 5 gives exactly that limit and passes, while 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

UpdaterResult<std::vector<std::uint8_t>> download_package(const Update& update,
                                                          const DownloadChunkFn& on_chunk) {
  const UpdaterSettings& s = *update.settings;
  HttpHeaders headers;
  if (!http_header_get(s.builder.headers, "Accept"))
    headers.emplace_back("Accept", "application/octet-stream");
  headers.insert(headers.end(), s.builder.headers.begin(), s.builder.headers.end());
  const HttpClientConfig client = updater_client_config(s, std::chrono::milliseconds{0});

  std::vector<std::uint8_t> package;
  std::optional<std::uint64_t> total;
  std::optional<long> bad_status;
  bool out_of_memory = false;
  HttpHandlers handlers;
  handlers.on_head = [&](long status, const HttpHeaders& response_headers) {
    if (status < 200 || status > 299) {
      bad_status = status;
      return false;
    }
    // A length that does not parse leaves the total empty, and the download goes on without an
    // announced size.
    if (const auto length = http_header_get(response_headers, "Content-Length"))
      total = parse_content_length(*length);
    if (total) {
      // Room for the announced size at once, so that a large package is not copied as it grows;
      // a size the memory cannot hold is left to grow (and fail) chunk by chunk.
      try {
        package.reserve(static_cast<std::size_t>(*total));
      } catch (const std::exception&) {
      }
    }
    return true;
  };
  handlers.on_chunk = [&](std::string_view chunk) {
    if (on_chunk) on_chunk(chunk.size(), total);
    try {
      package.insert(package.end(), chunk.begin(), chunk.end());
    } catch (const std::bad_alloc&) {
      // The exception ends here instead of passing through http_get; the flag carries the reason
      // to the check after the call.
      out_of_memory = true;
      return false;
    }
    return true;
  };
  auto outcome = http_get(client, update.download_url, headers, handlers);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // The status the head handler refused takes precedence in the message; the outcome's own status
  // covers the case where that handler recorded none.
  if (bad_status || outcome->status < 200 || outcome->status > 299) {
    return updater_fail(
        UpdaterErrorKind::NetworkFailure,
        "Download request failed with status: " + std::to_string(bad_status.value_or(outcome->status)));
  }
  // Has to come before the verification, since a package cut short by a failed append would
  // otherwise be reported as a signature failure.
  if (out_of_memory) return updater_fail(UpdaterErrorKind::Io, "the package does not fit in memory");
  // Runs over the complete buffer. Until it succeeds the caller has seen only sizes, through
  // on_chunk, and no package bytes.
  if (auto verified = update_signature_verify(update, package); !verified)
    return std::unexpected(verified.error());
  return package;
}

UpdaterResult<void> verify_package_signature(std::string_view pubkey_base64,
                                             std::string_view signature_base64,
                                             std::string_view announced_version, bool require_signed_version,
                                             std::span<const std::uint8_t> package) {
  // The signature is decoded before the key, so when both are malformed the error is about the
  // signature. Its two decoding failures have kinds of their own, while a bad key is reported as
  // SignatureCheckFailed.
  const auto signature_text = base64_decode(signature_base64);
  if (!signature_text)
    return updater_fail(UpdaterErrorKind::SignatureNotBase64, "the release's signature is not base64");
  if (!is_valid_utf8(*signature_text)) {
    return updater_fail(UpdaterErrorKind::SignatureNotText,
                        "the release's decoded signature is not UTF-8 text");
  }
  const auto key_text = base64_decode(pubkey_base64);
  if (!key_text || !is_valid_utf8(*key_text)) {
    return updater_fail(UpdaterErrorKind::SignatureCheckFailed,
                        "the configured public key is not base64 text");
  }
  auto key = minisign_parse_public_key(*key_text);
  if (!key) return updater_fail(UpdaterErrorKind::SignatureCheckFailed, key.error().message);
  auto signature = minisign_parse_signature(*signature_text);
  if (!signature) return updater_fail(UpdaterErrorKind::SignatureCheckFailed, signature.error().message);
  if (auto ok = minisign_verify(*key, *signature, package); !ok) {
    return updater_fail(UpdaterErrorKind::SignatureCheckFailed, ok.error().message);
  }
  // The version is looked at only after minisign_verify has accepted the package, so a failed
  // signature is reported ahead of any version mismatch.
  const auto signed_version = trusted_comment_version(signature->trusted_comment);
  if (!signed_version) {
    // The setting only decides about a missing version; one that is present is compared below
    // either way.
    if (!require_signed_version) return {};
    return updater_fail(UpdaterErrorKind::SignatureWithoutVersion,
                        "the package's signature names no version");
  }
  // Compared as exact text, not by version order: "1.2.0" and "1.2.0+1" count as different.
  if (*signed_version != announced_version) {
    UpdaterError error;
    error.kind = UpdaterErrorKind::SignedForOtherVersion;
    error.message =
        "the package was signed for version " + *signed_version + ", not " + std::string(announced_version);
    error.signed_version = *signed_version;
    error.announced_version = std::string(announced_version);
    return std::unexpected(std::move(error));
  }
  return {};
}

UpdaterResult<void> update_signature_verify(const Update& update, std::span<const std::uint8_t> package) {
  const UpdaterConfig& c = update.settings->builder.config;
  return verify_package_signature(c.pubkey, update.signature, update.version, c.require_signed_version,
                                  package);
}

}  // namespace platform
