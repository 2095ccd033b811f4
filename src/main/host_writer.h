// The one writer of lines to the host: "BV_SHELL " + compact JSON + "\n", whole lines under the
// `Sidecar` lock so that lines of different senders never interleave.
#pragma once

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

/// Writes one shell line to the host. True when the whole line was written; false when no host is
/// connected, its input is gone, or the write fails (the host stays connected then).
bool send_to_host(const platform::AppHandle& app, const platform::Json& message);

/// "BV_SHELL " + the message in compact form + "\n".
std::string shell_line(const platform::Json& message);

}  // namespace brovanite
