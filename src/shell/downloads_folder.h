// The start folder of the shell's save dialogs.
#pragma once

#include <string>

namespace brovanite {

/// The desktop's download folder (xdg-user-dirs) when that names an existing folder; else `HOME`
/// (any value, also an empty one) joined with "Downloads" when that names an existing folder;
/// otherwise the system's temporary folder.
std::string downloads_folder();

}  // namespace brovanite
