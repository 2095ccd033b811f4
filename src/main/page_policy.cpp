// Stand-in until the page policies are written: opens nothing and denies every new window.
#include "src/main/page_policy.h"

namespace brovanite {

platform::NewWindowResponse on_new_window(const platform::AppHandle&, const platform::Url&) {
  return platform::NewWindowResponse::Deny;
}

}  // namespace brovanite

namespace brovanite {

platform::PermissionDecision on_permission_request(const platform::Window&, platform::PermissionKind kind) {
  return kind == platform::PermissionKind::Microphone ? platform::PermissionDecision::Allow
                                                      : platform::PermissionDecision::Default;
}

}  // namespace brovanite
