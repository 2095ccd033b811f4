// What the start-up and the host start need of the update subsystem: creating its record in the
// set-up step, the copy of the update state sent right after the ready line, and the check loop
// started then.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

/// Set-up step: registers the update record with the state of a fresh start ("idle"). Sends nothing.
void create_update_record(const platform::AppHandle& app);

/// A copy of the whole update state object.
platform::Json update_state_copy(const platform::AppHandle& app);

/// After the ready line: starts the update check loop on a detached thread of its own.
void start_update_loop(const platform::AppHandle& app);

}  // namespace brovanite
