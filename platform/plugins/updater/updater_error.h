// The errors of the updater plugin. Each failure is reported as its own kind, so that the shell can
// tell the user in a short sentence what went wrong; every error also carries the updater's own
// readable description.
#pragma once

#include <expected>
#include <string>

namespace platform {

enum class UpdaterErrorKind {
  /// No endpoint gave a release manifest, and none failed with an error of its own.
  ManifestUnavailable,
  /// The manifest's "platforms" has no entry under the one system name that was asked for.
  PlatformNotInManifest,
  /// None of the system names tried in turn (packaging-specific first) is in "platforms".
  FallbackPlatformsNotInManifest,
  /// The HTTPS client failed: connection, TLS, time-out, or reading a response.
  HttpFailure,
  /// A failure given as text: the package download was answered with a status outside 200-299.
  NetworkFailure,
  /// The package does not verify against the configured public key, the key or algorithm does not
  /// match, or the minisign data is malformed.
  SignatureCheckFailed,
  SignatureNotBase64,
  SignatureNotText,
  /// The system's authentication prompt was cancelled, refused or could not be shown.
  ElevationFailed,
  DebPackageFailed,
  /// Installing a system package other than a Debian package failed.
  PackageInstallFailed,
  /// The package is in no format that this installation takes.
  PackageFormatInvalid,
  /// The signature's trusted comment names another version than the manifest announced.
  SignedForOtherVersion,
  /// The signature names no version while signed versions are required.
  SignatureWithoutVersion,
  // Kinds the shell shows with their own description.
  /// The updater's settings cannot be used (no endpoint, an address that is not https, ...).
  InvalidConfig,
  /// This system or processor has no release name.
  UnsupportedTarget,
  /// The release manifest is not JSON or lacks what a release needs.
  ManifestInvalid,
  /// This copy was not installed from a package, so there is nothing to install into.
  NotInstalled,
  /// A file could not be written or the installer could not be started.
  Io,
};

struct UpdaterError {
  UpdaterErrorKind kind = UpdaterErrorKind::Io;
  /// The updater's own description of the error, a full sentence fragment without final period.
  std::string message;
  /// For `HttpFailure`: the client gave up because a time limit passed.
  bool timeout = false;
  /// For `SignedForOtherVersion`: the version the signature names and the one the manifest named.
  std::string signed_version;
  std::string announced_version;
};

template <class T>
using UpdaterResult = std::expected<T, UpdaterError>;

inline std::unexpected<UpdaterError> updater_fail(UpdaterErrorKind kind, std::string message) {
  return std::unexpected<UpdaterError>(UpdaterError{kind, std::move(message), false, {}, {}});
}

/// The updater's own description of the error.
std::string updater_error_display(const UpdaterError& error);

/// Whether the error is an HTTPS client failure caused by a time limit (read or total).
bool http_error_is_timeout(const UpdaterError& error);

}  // namespace platform
