// The host's two update requests and the start of the check loop, as the rest of the shell calls
// them: "update-check" runs a check on the request's thread, "update-install" applies its refusals
// and starts the install on a thread of its own.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "src/update/update_check.h"

namespace brovanite {

/// "update-check": {"update": the state after a check}. No refusal applies: a copy that no package
/// installed still checks when asked.
platform::Json update_check_request(const platform::AppHandle& app, const UpdateTimeouts& timeouts = {});

/// "update-install": {"error": ...} for nothing pending, a copy that no package installed, or an
/// install already running (in that order); otherwise starts the install on a detached thread and
/// answers {"started": true} at once.
platform::Json update_install_request(const platform::AppHandle& app);

/// A copy of the update state, for the host right after its ready line.
platform::Json update_state_copy(const platform::AppHandle& app);

/// Starts the check loop on a detached thread for the rest of the process; a thread that cannot be
/// started is fatal.
void start_update_loop_thread(const platform::AppHandle& app, UpdateLoopTiming timing = {});

}  // namespace brovanite
