// Permission data that the command authority applies to page commands: the permission manifests
// of the framework's core parts and of the plugins, and the resolved grant (which command keys a
// page may call, from which windows and origins, with which scope entries).
//
// A command key is the full name under which a page invokes a command: "core:<part>|<command>"
// for a core part ("core:window|set_title"), "plugin:<plugin>|<command>" for a plugin
// ("plugin:opener|open_url").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/web/glob.h"

namespace platform {

/// One permission of a manifest. A permission names commands it allows or denies, or (when it
/// names no command) only scope entries that it adds to its plugin's scope.
struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<Json>> scope_allowed;
  std::optional<std::vector<Json>> scope_denied;
};

/// A named set of permissions. Members are permission or set identifiers of the same manifest
/// ("allow-open-url"), or qualified by another manifest's id ("core:window:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  PermissionSet default_set;
  std::map<std::string, PermissionEntry> permissions;
};

/// One entry of the resolved grant for a command key: where a call may come from.
struct AllowedCommand {
  /// Key into `PermissionData::command_scopes`, when the entry has scope entries of its own.
  std::optional<std::uint64_t> scope_ref;
  /// Matched against the calling window's label; compiled when the configuration is built.
  std::vector<GlobPattern> window_patterns;
  /// Matched against the calling web view's label.
  std::vector<GlobPattern> webview_patterns;
  /// True: only pages of the application's own origin. False: pages whose origin matches
  /// `remote_origin`.
  bool local_only = true;
  std::optional<GlobPattern> remote_origin;
};

/// Scope entries handed to a command's handler: what it may touch, and what it may not.
struct ScopeLists {
  std::vector<Json> allowed;
  std::vector<Json> denied;
};

struct PermissionData {
  /// Manifest id ("core", "core:window", "opener", ...) -> manifest, in ascending byte order.
  std::map<std::string, PermissionManifest> permission_manifests;
  /// Command key -> the entries that admit it.
  std::map<std::string, std::vector<AllowedCommand>> allowed_commands;
  /// Command key -> the entries that refuse it (checked first).
  std::map<std::string, std::vector<AllowedCommand>> denied_commands;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  /// Plugin id ("opener") -> the scope its commands receive.
  std::map<std::string, ScopeLists> plugin_scopes;
};

}  // namespace platform
