// The host-output reader: after the ready line it reads the host's standard output to its end,
// echoes every line that is not a message, handles the notification messages itself, hands the
// window messages to the window flows and starts one thread per request.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/base/result.h"
#include "src/main/request_workers.h"

namespace brovanite {

/// Runs on the host-output thread; returns at the end of the output, on a read error, or at a line
/// that is not valid UTF-8 (nothing is reported, and no later host message is handled), once the
/// host has ended too (it is reaped, though it stays in `Sidecar`). When no thread can be had for a
/// request, says so on standard error and stops the host. Echoed lines go to `echo_fd` (the
/// shell's standard output).
void read_host_output(const platform::AppHandle& app, platform::LineReader reader, int echo_fd = 1);

/// Acts on one message: in place for "notify", "unnotify", "badge" and the four window messages,
/// on one of `workers` for everything else (waiting for one to be free). Fails only when no thread
/// could take the request.
platform::Status dispatch_host_message(const platform::AppHandle& app, platform::Json message,
                                       RequestWorkers& workers);

}  // namespace brovanite
