// Where a requested file goes: the folders that the environment names in place of a save dialog,
// the file name such a folder is joined with, and the rule that adds an extension to a file name
// that has none. Nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brovanite {

/// The value of an environment variable as text: nothing when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

/// `folder` joined with the file name of `name`. Only the last "/"-separated part of `name` counts,
/// so a name from the host never leads out of the folder; a name whose last part is empty, "." or
/// ".." gives `fallback` instead.
std::string join_folder(std::string_view folder, std::string_view name, std::string_view fallback);

/// The text after the last "/" of `path`.
std::string_view last_component(std::string_view path);

/// `path` with "." and `ext` appended when its file name has no extension (no "." after its first
/// character). A file name with any extension keeps it.
std::string with_extension_if_none(std::string path, std::string_view ext);

}  // namespace brovanite
