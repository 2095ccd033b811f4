// The dialog plugin: the native save dialog. The dialog is always shown on the main thread; a
// caller on any other thread waits for the user's answer, as long as the dialog stays open.
#pragma once

#include <optional>
#include <string>

#include "platform/app/app.h"
#include "platform/app/backend.h"

namespace platform {

inline constexpr const char* kDialogPluginName = "dialog";

Plugin dialog_plugin();

/// Shows a save dialog (title, start folder, proposed name, one filter) and waits for the user:
/// the chosen file-system path, or nothing when the user cancelled or chose something that is no
/// local file. Also nothing when the dialog plugin is not registered or the loop ends first.
/// Not for the main thread, which would wait for itself: called there, it answers nothing at once
/// and shows no dialog.
std::optional<std::string> save_file_dialog(const AppHandle& app, SaveDialogOptions options);

}  // namespace platform
