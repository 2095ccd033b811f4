// Environment variables: raw values, values as UTF-8 text, and the on/off switches of the shell.
#pragma once

#include <optional>
#include <string>

#include "platform/base/result.h"

namespace platform {

/// The value of `name` exactly as the system holds it (any bytes); nothing when it is not set.
std::optional<std::string> env_var_os(const char* name);

/// The value of `name` as text: nothing when it is not set, the error "environment variable was not
/// valid unicode" when its bytes are not valid UTF-8.
Result<std::optional<std::string>> env_var(const char* name);

/// A switch counts as on only when it is set, is valid UTF-8 and is exactly "1".
bool env_switch(const char* name);

}  // namespace platform
