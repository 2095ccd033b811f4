// The command authority: admits a page's command only as the permission data allows, then runs it.
#pragma once

#include "platform/app/app.h"
#include "platform/app/backend.h"

namespace platform {

/// Checks `call` against the application's permission data and, when admitted, runs the command.
/// A refusal or an unavailable command answers a readable error; nothing runs then.
Result<Json> authorize_page_call(const AppHandle& app, const PageCall& call);

}  // namespace platform
