// The host's "notify" message: a desktop notification, held back while the user is at one of the
// shell's windows unless the host asks for it anyway.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

/// The user is at a window when some recorded window (in record order) answers focused, visible
/// and not minimised; a query that fails counts as "no" for focused and visible and as "not
/// minimised". Takes the registry's lock only to copy the labels; the queries wait for the main
/// thread.
bool user_at_a_window(const platform::AppHandle& app);

/// Shows the notification when it has a tag and a title and either "onlyAway" is false or the user
/// is at no window. A notification that cannot be shown is ignored.
void handle_notify(const platform::AppHandle& app, const platform::Json& message);

}  // namespace brovanite
