// The host's requests: every message that the host-output reader does not handle itself. Each runs
// on a thread of its own and is answered with exactly one reply line, paired with the request by
// "re": "pdf", "save", "open-window", "update-check" and "update-install" do their work; anything
// else (a missing or non-string "op" too) answers {"error": "unknown"}.
#pragma once

#include <string>

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace brovanite {

/// Runs on the request's own thread: works out the reply body for `message` and sends it with "re"
/// set to `id`. A reply that cannot be written is dropped.
void handle_host_request(const platform::AppHandle& app, const platform::Json& message,
                         const std::string& id);

/// The reply body for `message`, before "re" is added.
platform::Json request_reply_body(const platform::AppHandle& app, const platform::Json& message);

/// The reply line's object: `body` with "re" added last.
platform::Json reply_with_re(platform::Json body, const std::string& id);

}  // namespace brovanite
