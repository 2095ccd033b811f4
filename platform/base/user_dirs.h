// The desktop's well-known user folders as xdg-user-dirs records them in user-dirs.dirs
// ($XDG_CONFIG_HOME, or ~/.config): lines such as XDG_DOWNLOAD_DIR="$HOME/Téléchargements", with
// the folder names of the user's language. Read the way GLib reads them, without GLib.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The folder that `contents` (a user-dirs.dirs file) records for `key` ("DOWNLOAD"), with a
/// leading "$HOME" replaced by `home` and the file's backslash escapes undone; the last valid line
/// counts, and without `home` only lines with an absolute path do. Nothing when no line records one.
std::optional<std::string> parse_user_dir(std::string_view contents, std::string_view key,
                                          std::optional<std::string_view> home);

/// The user's download folder as user-dirs.dirs records it; nothing when the file or its line is
/// missing, or when it names a folder under `HOME` and `HOME` is not set or empty. Not checked to
/// exist.
std::optional<std::string> user_download_dir();

}  // namespace platform
