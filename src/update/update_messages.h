// What the self-update subsystem tells the user: the refusal of a copy that no package installed,
// the refusals of an install request, the download time-out, and the updater's errors put as short
// sentences. The functions are pure apart from reading the program's packaging-kind marker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/plugins/updater/bundle_marker.h"
#include "platform/plugins/updater/updater_error.h"

namespace brovanite {

inline constexpr std::string_view kNotInstalledMessage =
    "This Brovanite wasn't installed by its installer (a build folder): it doesn't update itself.";
inline constexpr std::string_view kNothingPendingMessage = "No update to install: check again.";
inline constexpr std::string_view kInstallRunningMessage = "The update is being installed.";

/// Message 1 for a program without packaging kind; nothing for one marked by any of the five kinds.
/// Reads the marker anew at each call.
std::optional<std::string> self_update_refusal();
std::optional<std::string> self_update_refusal_for(std::optional<platform::BundleType> kind);

/// The update site as users know it: the host name of `endpoint` without a leading "www" label.
std::string update_host_name(std::string_view endpoint);

/// The download time-out message, naming the update site.
std::string download_stalled_message(std::string_view update_host);

/// The user's sentence for an updater error (the update site named where the sentence needs it);
/// the updater's own description for kinds without one.
std::string update_error_message(const platform::UpdaterError& error, std::string_view update_host);

}  // namespace brovanite
