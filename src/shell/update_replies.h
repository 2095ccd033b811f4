// The host's two update requests as the request handler answers them.
//
// Until the shell's start-up keeps the update subsystem's `Updates` record (and brovanite_main links
// brovanite_update), these answer from the start-up's own update state: a check answers that state
// as it is, and an install finds nothing pending, which is true while no check can run. Switching
// over is the two bodies in update_replies.cpp: `update_check_request` and `update_install_request`
// of src/update/update_requests.h.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

/// "update-check": {"update": the state object after the check}. Blocks its request thread until
/// the check ends.
platform::Json update_check_reply(const platform::AppHandle& app);

/// "update-install": {"started": true}, or {"error": text} for the first refusal that applies
/// (nothing pending, a copy its installer did not install, an install already running).
platform::Json update_install_reply(const platform::AppHandle& app);

}  // namespace brovanite
