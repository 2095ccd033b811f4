/*
 * Chooses the sentences that the update code shows to the user. Whether this copy may update
 * itself depends only on its having a packaging kind, and an error's sentence is picked by its
 * kind. Callers pass the site's name in, normally shortened by update_host_name, so the sentences
 * themselves need no updater.
 */
#include "src/update/update_messages.h"

#include "platform/base/url.h"

namespace brovanite {

// The rule apart from its source: which kind it is does not matter, only that there is one.
std::optional<std::string> self_update_refusal_for(std::optional<platform::BundleType> kind) {
  if (!kind) return std::string(kNotInstalledMessage);
  return std::nullopt;
}

std::optional<std::string> self_update_refusal() {
  return self_update_refusal_for(platform::bundle_type_marker());
}

std::string update_host_name(std::string_view endpoint) {
  auto url = platform::url_parse(endpoint);
  // An endpoint that does not parse as a URL is used whole, so the message still names something.
  std::string host = url ? url->hostname() : std::string(endpoint);
  // The dot is part of the prefix, so a host beginning with "www2." keeps its full name.
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

// The 2 minutes are fixed text that matches the default read limit of 120 seconds in
// UpdateTimeouts; a change to one calls for a change to the other.
std::string download_stalled_message(std::string_view update_host) {
  return "The download stopped: nothing came from " + std::string(update_host) +
         " for 2 minutes. Nothing was installed \u2014 try again.";
}

std::string update_error_message(const platform::UpdaterError& error, std::string_view update_host) {
  using K = platform::UpdaterErrorKind;
  const std::string host(update_host);
  switch (error.kind) {
    case K::ManifestUnavailable:
    case K::PlatformNotInManifest:
    case K::FallbackPlatformsNotInManifest:
      return "There is no update for this computer's system yet.";
    case K::HttpFailure:
    case K::NetworkFailure:
      return host + " can't be reached right now; Brovanite looks again later.";
    case K::SignatureCheckFailed:
    case K::SignatureNotBase64:
    case K::SignatureNotText:
      return "The update was refused: it isn't signed with Brovanite's key. Nothing was installed.";
    case K::ElevationFailed:
    case K::DebPackageFailed:
    case K::PackageInstallFailed:
      return "The update wasn't installed: the system's password prompt was cancelled or failed.";
    case K::PackageFormatInvalid:
      return "The update isn't in the format this installation takes (reinstall Brovanite from " + host +
             ").";
    // Both versions are named: a package signed for 1.2.0 but announced as 1.3.0 is refused with
    // the two numbers side by side.
    case K::SignedForOtherVersion:
      return "The update was refused: it was signed for " + error.signed_version + ", not the " +
             error.announced_version + " it claims to be. Nothing was installed.";
    case K::SignatureWithoutVersion:
      return "The update was refused: its signature doesn't say which version it is. Nothing was installed.";
    // These kinds leave the switch for the updater's own text. Listing them instead of using a
    // default label lets compiler warnings about unhandled enumerators point to a kind added
    // later.
    case K::InvalidConfig:
    case K::UnsupportedTarget:
    case K::ManifestInvalid:
    case K::NotInstalled:
    case K::Io:
      break;
  }
  return platform::updater_error_display(error);
}

}  // namespace brovanite
