/*
 * Expands compact tables of command names into permission manifests, then resolves the shell's
 * single grant against them. Each table row becomes a manifest with an allow and a deny permission
 * per command, plus a default set that refers to some of the allow permissions by name. A few
 * dialog and opener permissions that do not fit this pattern are added afterwards. Permissions,
 * sets and the grant are linked only by identifier strings, so a renamed command or part must be
 * changed wherever its identifier is spelled out.
 */
#include "config/permission_manifests.h"

#include <string_view>
#include <vector>

namespace brovanite {
namespace {

using platform::Json;
using platform::PermissionEntry;
using platform::PermissionManifest;

/// A manifest whose permissions are one allowing and one denying permission per command, and
/// whose default set allows `defaults`.
struct PairedManifest {
  // The views do not own their text, so whatever they point to must outlive the table; the string
  // literals used below last as long as the program.
  std::string_view id;
  // Commands whose allow permission also goes into the default set.
  std::vector<std::string_view> defaults;
  // Commands that get the same pair of permissions but stay out of the default set, so a grant has
  // to name them explicitly.
  std::vector<std::string_view> others;
};

// The core parts: read-only queries are in the default sets; everything that changes a window,
// a web view or the application is left to an explicit grant.
const std::vector<PairedManifest>& core_parts() {
  // Which of the two lists a command is in decides what the shell's window may do: the grant
  // includes "core:default", which pulls in the default set of each part, so moving a command into
  // the first list grants it to the main window. Parts with an empty second list have all their
  // listed commands in the default set. The table is built on the first call and shared
  // afterwards.
  static const std::vector<PairedManifest> parts = {
      {"core:app",
       {"version", "name", "identifier", "runtime_version", "default_window_icon", "locale", "theme",
        "bundle_kind"},
       {"show", "hide", "set_theme", "exit", "restart", "remove_data_store", "fetch_data_store_ids",
        "set_dock_visibility"}},
      {"core:event", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"core:menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "set_as_help_menu",
        "set_as_windows_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "is_checked",
        "set_checked",
        "set_icon"},
       {}},
      {"core:path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_menu_on_left_click", "rect"},
       {}},
      {"core:webview",
       {"list_webviews", "webview_position", "webview_size", "webview_is_focused"},
       {"create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
        "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
        "set_webview_background_color", "set_webview_auto_resize", "reparent", "clear_all_browsing_data",
        "print"}},
      {"core:window",
       {"list_windows",
        "scale_factor",
        "inner_position",
        "outer_position",
        "inner_size",
        "outer_size",
        "is_fullscreen",
        "is_minimized",
        "is_maximized",
        "is_focused",
        "is_decorated",
        "is_resizable",
        "is_maximizable",
        "is_minimizable",
        "is_closable",
        "is_visible",
        "is_enabled",
        "is_always_on_top",
        "is_on_all_workspaces",
        "is_skip_taskbar",
        "title",
        "theme",
        "current_monitor",
        "primary_monitor",
        "monitor_from_point",
        "available_monitors",
        "cursor_position",
        "label"},
       {"create",
        "center",
        "request_user_attention",
        "set_enabled",
        "set_resizable",
        "set_maximizable",
        "set_minimizable",
        "set_closable",
        "set_title",
        "maximize",
        "unmaximize",
        "toggle_maximize",
        "minimize",
        "unminimize",
        "show",
        "hide",
        "close",
        "destroy",
        "set_decorations",
        "set_shadow",
        "set_effects",
        "set_always_on_top",
        "set_always_on_bottom",
        "set_visible_on_all_workspaces",
        "set_content_protected",
        "set_size",
        "set_min_size",
        "set_max_size",
        "set_size_constraints",
        "set_position",
        "set_fullscreen",
        "set_simple_fullscreen",
        "set_focus",
        "set_focusable",
        "set_skip_taskbar",
        "set_cursor_grab",
        "set_cursor_visible",
        "set_cursor_icon",
        "set_cursor_position",
        "set_ignore_cursor_events",
        "start_dragging",
        "start_resize_dragging",
        "set_progress_bar",
        "set_icon",
        "set_title_bar_style",
        "set_theme",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_overlay_icon",
        "set_opacity"}},
  };
  return parts;
}

// The plugins that offer page commands (the single-instance plugin and the shell's own plugin
// offer none). The dialog's and the opener's extra permissions are added by hand below.
const std::vector<PairedManifest>& plugins() {
  // Changing deep-link registrations and opening a local path are in the second list, so the
  // plugins' default sets leave them out.
  static const std::vector<PairedManifest> list = {
      {"deep-link", {"get_current"}, {"register", "unregister", "is_registered"}},
      {"dialog", {"message", "save", "open"}, {}},
      {"notification",
       {"notify", "show", "is_permission_granted", "request_permission", "permission_state",
        "check_permissions", "cancel", "cancel_all", "get_pending", "get_active", "remove_active",
        "remove_all_active", "register_action_types", "register_listener", "list_channels", "create_channel",
        "delete_channel"},
       {}},
      {"opener", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
      {"updater", {"check", "download", "install", "download_and_install"}, {}},
  };
  return list;
}

/// "set_title" -> "set-title", the way permission identifiers spell command names.
std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// Adds "allow-" and "deny-" permissions called after `name` that both act on `command`. The two
// usually match, but they may differ to give one command a second name: "ask" with "message"
// yields "allow-ask" and "deny-ask", each listing the command "message". Only the identifier is
// dashed; the command keeps its underscores, so "set_title" gives "allow-set-title" for the
// command "set_title".
void add_pair(PermissionManifest& manifest, std::string_view name, std::string_view command) {
  std::string allow = "allow-" + dashed(name), deny = "deny-" + dashed(name);
  manifest.permissions.emplace(
      allow, PermissionEntry{allow, {std::string(command)}, {}, std::nullopt, std::nullopt});
  manifest.permissions.emplace(deny,
                               PermissionEntry{deny, {}, {std::string(command)}, std::nullopt, std::nullopt});
}

PermissionManifest paired_manifest(const PairedManifest& spec) {
  PermissionManifest manifest;
  manifest.default_set.identifier = "default";
  // The default set holds identifiers, not commands, so they must be spelled just as add_pair
  // spells them, or they would refer to permissions that the manifest does not have.
  for (auto command : spec.defaults) manifest.default_set.permissions.push_back("allow-" + dashed(command));
  for (auto command : spec.defaults) add_pair(manifest, command, command);
  for (auto command : spec.others) add_pair(manifest, command, command);
  return manifest;
}

}  // namespace

std::map<std::string, PermissionManifest> build_permission_manifests() {
  std::map<std::string, PermissionManifest> manifests;

  PermissionManifest core;
  core.default_set.identifier = "default";
  // These names must match the ids in core_parts without their "core:" prefix. A part added there
  // but not here gets a manifest, yet "core:default" does not include it.
  for (std::string_view part :
       {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
    core.default_set.permissions.push_back("core:" + std::string(part) + ":default");
  }
  manifests.emplace("core", std::move(core));

  for (const auto& part : core_parts()) manifests.emplace(std::string(part.id), paired_manifest(part));
  for (const auto& plugin : plugins()) manifests.emplace(std::string(plugin.id), paired_manifest(plugin));

  // The dialog's ask and confirm forms are its message command with other buttons.
  add_pair(manifests.at("dialog"), "ask", "message");
  // at() throws when the key is absent, so these calls must follow the loop that adds the plugins.
  // The default set needs no new entry, because "allow-message" already covers the command.
  add_pair(manifests.at("dialog"), "confirm", "message");

  // The opener may hand the system mail and telephone links and web addresses, nothing else.
  auto& opener = manifests.at("opener");
  std::vector<Json> urls;
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
    urls.push_back(Json{{"url", pattern}});
  // This permission names no command and carries only the URL patterns. It takes effect together
  // with "allow-open-url", which is why it joins the default set as well: a grant of
  // "opener:default" then brings both the command and the addresses it may open.
  opener.permissions.emplace("allow-default-urls",
                             PermissionEntry{"allow-default-urls", {}, {}, std::move(urls), std::nullopt});
  opener.default_set.permissions.push_back("allow-default-urls");
  return manifests;
}

// Only the default sets of the core and the opener are named, so the dialog, notification, updater
// and deep-link manifests exist without this grant allowing any of their commands. For example,
// "core:default" leads to "core:window:default" and on to "allow-title", but not to
// "allow-set-title".
platform::WindowGrant shell_window_grant() {
  return platform::WindowGrant{
      .identifier = "main-window",
      .windows = {"main"},
      .webviews = {},
      .local = true,
      .permissions = {"core:default", "opener:default"},
  };
}

platform::Result<platform::PermissionData> build_permission_data() {
  platform::PermissionData data;
  data.permission_manifests = build_permission_manifests();
  // The manifests must already be in `data`, since the grant's set names are looked up there. On
  // failure the half-filled record is discarded and only the error is returned.
  if (auto st = platform::resolve_window_grant(data, shell_window_grant()); !st)
    return std::unexpected(st.error());
  return data;
}

}  // namespace brovanite
