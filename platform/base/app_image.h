// The app image a program runs from. The app image runtime mounts the image, starts the program
// inside the mount ($APPDIR) and names the image in $APPIMAGE. Every program started from there
// inherits both variables, so $APPIMAGE alone says nothing about the program that reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// $APPIMAGE when it names the image that the program file `exe` runs from: `exe` is that file, or
/// lies inside $APPDIR. Nothing when $APPIMAGE is unset, not an absolute path to a regular file, or
/// names an image that `exe` does not come from.
std::optional<std::string> own_app_image(std::string_view exe);

}  // namespace platform
