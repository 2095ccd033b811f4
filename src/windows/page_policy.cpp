/*
 * Answers two kinds of web view request from the arguments alone, keeping no state between calls.
 */
#include "src/windows/page_policy.h"

#include "platform/plugins/basic/opener.h"

namespace brovanite {

platform::NewWindowResponse on_new_window(const platform::AppHandle& app, const platform::Url& requested) {
  std::string_view scheme = requested.scheme_view();
  // Other schemes, such as file or mailto, are dropped without reaching the system's handler, and
  // the page gets the same denial.
  if (scheme == "http" || scheme == "https") (void)platform::open_with_system(app, requested.href());
  return platform::NewWindowResponse::Deny;
}

platform::PermissionDecision on_permission_request(const platform::Window& webview,
                                                   platform::PermissionKind kind) {
  (void)webview;
  return kind == platform::PermissionKind::Microphone ? platform::PermissionDecision::Allow
                                                      : platform::PermissionDecision::Default;
}

}  // namespace brovanite
