// The permission data built into the program: the permission manifests of the framework's core
// parts and of the plugins that offer page commands, the shell's one window grant, and its
// resolved form that the command authority applies.
//
// The only grant: the window "main", pages of the application's own origin, the core's default
// set and the opener's default set. Pages loaded from the host's address call no page command.
#pragma once

#include <map>
#include <string>

#include "platform/base/result.h"
#include "platform/web/grant.h"
#include "platform/web/permissions.h"

namespace brovanite {

/// The 15 manifests: "core", its nine parts "core:app" ... "core:window", and the plugins
/// "deep-link", "dialog", "notification", "opener", "updater".
std::map<std::string, platform::PermissionManifest> build_permission_manifests();

/// The shell's one grant, unresolved.
platform::WindowGrant shell_window_grant();

/// The manifests, then the grant resolved into allowed commands and the plugins' scopes.
/// Fails only when a window pattern does not compile.
platform::Result<platform::PermissionData> build_permission_data();

}  // namespace brovanite
