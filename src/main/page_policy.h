// Page policies: what a page shown in one of the shell's windows may do beyond its own page.
#pragma once

#include "platform/app/app.h"
#include "platform/base/url.h"
#include "platform/window/window.h"

namespace brovanite {

/// Answers a page's request to open a new window at `requested`; runs on the main thread. The shell
/// never opens a web-view window for such a request.
platform::NewWindowResponse on_new_window(const platform::AppHandle& app, const platform::Url& requested);

}  // namespace brovanite
