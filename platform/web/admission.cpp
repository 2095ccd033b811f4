/*
 * Decides whether a page's call may run and gathers the scope entries for its handler. Denied
 * entries of the command's key are tried first, and one match ends the call; then each matching
 * allowed entry adds its scope, and the plugin's scope comes last. Both passes use the same two
 * tests, one on the page's origin and one on the caller's labels.
 */
#include "platform/web/admission.h"

#include "platform/web/app_origin.h"
#include "platform/web/grant.h"

namespace platform {
namespace {

bool context_matches(const AllowedCommand& entry, const PageCall& call) {
  // The flag and the origin must agree: a page not marked local does not match here, even if it
  // reports the application's origin.
  if (entry.local_only) return call.local && call.origin == kAppOrigin;
  return !call.local && entry.remote_origin && entry.remote_origin->matches(call.origin);
}

bool caller_matches(const AllowedCommand& entry, const PageCall& call) {
  // One matching label of either kind is enough; an entry without patterns matches no caller.
  for (const auto& p : entry.webview_patterns) {
    if (p.matches(call.webview_label)) return true;
  }
  for (const auto& p : entry.window_patterns) {
    if (p.matches(call.window_label)) return true;
  }
  return false;
}

void append(std::vector<Json>& to, const std::vector<Json>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Result<ScopeLists> admit_page_call(const PermissionData& data, const PageCall& call) {
  const std::string& key = call.command;
  if (auto denied = data.denied_commands.find(key); denied != data.denied_commands.end()) {
    for (const auto& entry : denied->second) {
      if (context_matches(entry, call) && caller_matches(entry, call))
        return fail("command " + key + " is denied");
    }
  }
  auto allowed = data.allowed_commands.find(key);
  if (allowed == data.allowed_commands.end()) return fail("command " + key + " not allowed");
  ScopeLists scope;
  bool admitted = false;
  for (const auto& entry : allowed->second) {
    // The loop goes on after a match, because the scopes of all matching entries are joined.
    if (!context_matches(entry, call) || !caller_matches(entry, call)) continue;
    admitted = true;
    if (entry.scope_ref) {
      if (auto s = data.command_scopes.find(*entry.scope_ref); s != data.command_scopes.end()) {
        append(scope.allowed, s->second.allowed);
        append(scope.denied, s->second.denied);
      }
    }
  }
  if (!admitted)
    return fail("command " + key + " not allowed for this page in window \"" + call.window_label + "\"");
  // The key "plugin:opener|open_url" yields "opener", the manifest id under which Resolver::add
  // stored the scope.
  if (auto p = data.plugin_scopes.find(plugin_id_of_key(key)); p != data.plugin_scopes.end()) {
    append(scope.allowed, p->second.allowed);
    append(scope.denied, p->second.denied);
  }
  return scope;
}

}  // namespace platform
