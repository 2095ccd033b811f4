/*
 * Expands the permission references of a window grant into the maps that admit_page_call reads.
 * For each reference, Resolver::reach walks through the default sets down to single permissions,
 * and add records each of those as command entries or as plugin scope. The results go straight
 * into the PermissionData passed in, whose manifests must therefore be filled beforehand.
 * command_key and plugin_id_of_key define the key format that both the resolving and the admitting
 * side depend on, so they must change together.
 */
#include "platform/web/grant.h"

#include <set>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kCorePrefix = "core:";

struct Reference {
  std::string manifest;
  std::string id;
};

/// "core:window:default" -> ("core:window", "default"); a name without ":" is local to `current`.
Reference parse_reference(std::string_view ref, std::string_view current) {
  // The last colon splits the name, because a manifest id such as "core:window" contains one
  // itself.
  auto colon = ref.rfind(':');
  if (colon == std::string_view::npos) return {std::string(current), std::string(ref)};
  return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

class Resolver {
 public:
  Resolver(PermissionData& data, const WindowGrant& grant) : data_(data), grant_(grant) {}

  // `current` is the manifest that a name without a colon belongs to. It is empty for the grant's
  // own references, which is why those are written in qualified form.
  Status reach(std::string_view ref, std::string_view current, int depth) {
    // Cycles are already stopped by visited_; this bounds the recursion on long chains of distinct
    // sets. Depths 0 to 16 pass.
    if (depth > 16) return fail("permission set " + std::string(ref) + " nests too deeply");
    Reference r = parse_reference(ref, current);
    auto manifest = data_.permission_manifests.find(r.manifest);
    if (manifest == data_.permission_manifests.end())
      return fail("permission " + std::string(ref) + " names an unknown manifest");
    // The name is marked before its members are followed, so a set that leads back to itself ends
    // here with success, and a permission reached twice is added once.
    if (!visited_.insert(r.manifest + ":" + r.id).second) return {};
    // The set is tested first, so it wins over a permission with the same identifier.
    if (r.id == manifest->second.default_set.identifier) {
      for (const auto& member : manifest->second.default_set.permissions) {
        if (auto st = reach(member, r.manifest, depth + 1); !st) return st;
      }
      return {};
    }
    auto entry = manifest->second.permissions.find(r.id);
    if (entry == manifest->second.permissions.end())
      return fail("permission " + std::string(ref) + " is not in manifest " + r.manifest);
    return add(r.manifest, entry->second);
  }

 private:
  Result<AllowedCommand> make_entry() const {
    AllowedCommand out;
    for (const auto& w : grant_.windows) {
      auto pattern = GlobPattern::compile(w);
      if (!pattern) return std::unexpected(pattern.error());
      out.window_patterns.push_back(std::move(*pattern));
    }
    for (const auto& w : grant_.webviews) {
      auto pattern = GlobPattern::compile(w);
      if (!pattern) return std::unexpected(pattern.error());
      out.webview_patterns.push_back(std::move(*pattern));
    }
    out.local_only = grant_.local;
    return out;
  }

  Status add(const std::string& manifest, const PermissionEntry& entry) {
    bool names_commands = !entry.commands_allowed.empty() || !entry.commands_denied.empty();
    std::optional<std::uint64_t> scope_ref;
    if (names_commands && (entry.scope_allowed || entry.scope_denied)) {
      // The map's size serves as the next free key: 0, then 1, and so on. This holds as long as
      // entries are only added, under keys given out here.
      scope_ref = data_.command_scopes.size();
      data_.command_scopes[*scope_ref] = ScopeLists{entry.scope_allowed.value_or(std::vector<Json>{}),
                                                    entry.scope_denied.value_or(std::vector<Json>{})};
    }
    for (const auto& command : entry.commands_allowed) {
      // Each command gets an entry of its own with freshly compiled patterns, while all allowed
      // commands of one permission share a scope_ref.
      auto allowed = make_entry();
      if (!allowed) return std::unexpected(allowed.error());
      allowed->scope_ref = scope_ref;
      data_.allowed_commands[command_key(manifest, command)].push_back(std::move(*allowed));
    }
    for (const auto& command : entry.commands_denied) {
      auto denied = make_entry();
      if (!denied) return std::unexpected(denied.error());
      data_.denied_commands[command_key(manifest, command)].push_back(std::move(*denied));
    }
    // A permission that names no command widens the scope of its whole manifest, whereas the scope
    // of one that does stays with its own entries.
    if (!names_commands && (entry.scope_allowed || entry.scope_denied)) {
      auto& scope = data_.plugin_scopes[manifest];
      for (const auto& v : entry.scope_allowed.value_or(std::vector<Json>{})) scope.allowed.push_back(v);
      for (const auto& v : entry.scope_denied.value_or(std::vector<Json>{})) scope.denied.push_back(v);
    }
    return {};
  }

  PermissionData& data_;
  const WindowGrant& grant_;
  std::set<std::string> visited_;
};

}  // namespace

std::string command_key(std::string_view manifest_id, std::string_view command) {
  std::string key =
      manifest_id.starts_with(kCorePrefix) ? std::string(manifest_id) : "plugin:" + std::string(manifest_id);
  key += '|';
  key += command;
  return key;
}

std::string plugin_id_of_key(std::string_view key) {
  auto bar = key.find('|');
  if (bar == std::string_view::npos) return {};
  std::string_view plugin = key.substr(0, bar);
  // Drops the 7 characters of "plugin:"; a core key keeps its prefix, as that is part of the
  // manifest id.
  if (plugin.starts_with("plugin:")) plugin.remove_prefix(7);
  return std::string(plugin);
}

Status resolve_window_grant(PermissionData& data, const WindowGrant& grant) {
  // The resolver, and with it visited_, lives for one grant, so a second grant can add the same
  // permission for other windows. If a reference fails, what earlier ones added stays in `data`.
  Resolver resolver(data, grant);
  for (const auto& ref : grant.permissions) {
    if (auto st = resolver.reach(ref, "", 0); !st) {
      std::string name = grant.identifier.empty() ? "window grant" : "window grant " + grant.identifier;
      return fail(name + ": " + st.error().message);
    }
  }
  return {};
}

}  // namespace platform
