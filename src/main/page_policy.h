// Page policies: what a page shown in one of the shell's windows may do beyond its own page.
#pragma once

#include "platform/app/app.h"
#include "platform/base/url.h"
#include "platform/window/window.h"

namespace brovanite {

/// Answers a page's request to open a new window at `requested`; runs on the main thread. The shell
/// never opens a web-view window for such a request.
platform::NewWindowResponse on_new_window(const platform::AppHandle& app, const platform::Url& requested);

/// Answers a page's permission request; one handler for every web view of the application, run on
/// the main thread. The microphone is granted without asking; every other kind is left to the web
/// view's own handling.
platform::PermissionDecision on_permission_request(const platform::Window& webview, platform::PermissionKind kind);

}  // namespace brovanite
