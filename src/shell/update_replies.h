// The host's two update requests as the request handler answers them: "update-check" runs one check
// to its end on the request's thread, with no refusal; "update-install" applies its three refusals
// in order and otherwise starts the install on a thread of its own without waiting for it. The
// install's outcome reaches the host only through the "update" messages of the update state.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

/// "update-check": {"update": the state object after the check}. Blocks its request thread until
/// the check ends (its time limits are the updater's).
platform::Json update_check_reply(const platform::AppHandle& app);

/// "update-install": {"started": true}, or {"error": text} for the first refusal that applies
/// (nothing pending, a copy its installer did not install, an install already running), or when
/// the install thread cannot be started.
platform::Json update_install_reply(const platform::AppHandle& app);

}  // namespace brovanite
