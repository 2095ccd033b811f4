// Resolution of a window grant: turns a grant (which windows, which pages, which permission sets)
// and the permission manifests into the allowed and denied command keys and the plugins' scopes
// that the command authority checks. Run once, when the configuration is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/web/permissions.h"

namespace platform {

struct WindowGrant {
  std::string identifier;                // a name for messages; may be empty
  std::vector<std::string> windows;      // glob patterns of window labels
  std::vector<std::string> webviews;     // glob patterns of web-view labels
  bool local = true;                     // pages of the application's own origin only
  std::vector<std::string> permissions;  // qualified references: "core:default", "opener:default"
};

/// The key under which a page calls `command` of manifest `manifest_id`: "core:<part>|<command>"
/// for a core part, "plugin:<id>|<command>" for a plugin.
std::string command_key(std::string_view manifest_id, std::string_view command);

/// The plugin id of a command key ("plugin:opener|open_url" -> "opener",
/// "core:window|set_title" -> "core:window"); empty when the key has no "|".
std::string plugin_id_of_key(std::string_view key);

/// Resolves `grant` against `data.permission_manifests` and adds what it reaches to
/// `data.allowed_commands`, `denied_commands`, `command_scopes` and `plugin_scopes`. Every
/// permission is taken once however many sets reach it. An unknown reference or a window or
/// web-view pattern that does not compile is an error.
Status resolve_window_grant(PermissionData& data, const WindowGrant& grant);

}  // namespace platform
