// Page policies: what a page shown in one of the shell's windows may do beyond its own page. A
// request to open a new window never gets one; web addresses go to the system's default handler,
// so that ordinary links of the host's interface open in the user's browser. The microphone is
// granted without asking; every other permission is the web view's own business.
#pragma once

#include "platform/app/app.h"
#include "platform/base/url.h"
#include "platform/window/window.h"

namespace brovanite {

/// Answers a page's request to open a new window at `requested`; runs on the main thread. Always
/// "deny"; an http or https address is first opened with the system's handler (a failure to open
/// it is silent).
platform::NewWindowResponse on_new_window(const platform::AppHandle& app, const platform::Url& requested);

/// Answers a page's permission request; one handler for every web view of the application, run on
/// the main thread. The microphone is granted without asking; every other kind is left to the web
/// view's own handling.
platform::PermissionDecision on_permission_request(const platform::Window& webview,
                                                   platform::PermissionKind kind);

}  // namespace brovanite
