// The one writer of lines to the host: "BV_SHELL " + compact JSON + "\n", whole lines under the
// `Sidecar` lock so that lines of different senders never interleave.
#pragma once

#include <string>

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

enum class HostSend {
  Sent,
  NoHost,  // no host is connected (before its ready line, after it was stopped), or its input is gone
  Failed,  // a host is connected but the write failed
};

/// Writes one shell line to the host, straight to its input pipe. A host that stops reading blocks
/// the caller, and every other sender waits for the lock meanwhile.
HostSend write_to_host(const platform::AppHandle& app, const platform::Json& message);

/// `write_to_host` as a yes or no: true when the whole line was written.
bool send_to_host(const platform::AppHandle& app, const platform::Json& message);

/// "BV_SHELL " + the message in compact form + "\n".
std::string shell_line(const platform::Json& message);

}  // namespace brovanite
