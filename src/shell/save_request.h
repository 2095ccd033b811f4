// The host's "save" request: where the host should write a file it offers the user. The folder
// named by BROVANITE_SAVE_TO (else BROVANITE_PDF_TO) answers without a dialog; otherwise the save
// dialog asks the user. The shell never creates, opens or checks the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

inline constexpr std::string_view kDefaultSaveName = "Page.html";
inline constexpr std::string_view kDefaultSaveTitle = "Save";
inline constexpr std::string_view kDefaultSaveExtension = "html";
inline constexpr std::string_view kDefaultSaveFilter = "HTML";

/// "ext" of a request: taken only when it is a non-empty JSON string of ASCII letters and digits;
/// anything else gives "html".
std::string save_extension(const platform::Json& message);

/// The folder that stands in for the dialog: BROVANITE_SAVE_TO when it is set and valid UTF-8, else
/// BROVANITE_PDF_TO on the same terms; nothing when neither is, or when the chosen one is empty
/// (a set but empty BROVANITE_SAVE_TO does not fall back to BROVANITE_PDF_TO).
std::optional<std::string> save_folder();

/// The window a save dialog belongs to: the front window, when there is one.
std::optional<std::uint64_t> dialog_parent(const platform::AppHandle& app);

/// The reply body: {"path": target} or {"cancelled": true}; never an error. Runs on a request
/// thread (the dialog is shown on the main thread while this thread waits).
platform::Json save_request(const platform::AppHandle& app, const platform::Json& message);

}  // namespace brovanite
