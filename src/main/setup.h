// The two handlers the event loop runs on the main thread: the set-up step, once, when the loop is
// ready (it creates the update record, takes the launch's deep links, creates the main window with
// the loading page and starts the host), and the run-event handler, which saves the windows and
// stops the host on the way out.
#pragma once

#include <chrono>

#include "platform/app/app.h"

namespace brovanite {

/// The set-up step. Fails only when the main window cannot be created; no host is started then.
platform::Status setup_app(const platform::AppHandle& app);

/// Exit requested: capture every window's bounds and save windows.json with the exiting flag.
/// Exit: save again and stop the host. Other events: nothing. Never prevents an exit.
void on_run_event(const platform::AppHandle& app, const platform::RunEvent& event);

/// `on_run_event` with another time the host gets to end at the exit before it is killed.
void on_run_event_with_grace(const platform::AppHandle& app, const platform::RunEvent& event,
                             std::chrono::milliseconds host_grace);

}  // namespace brovanite
