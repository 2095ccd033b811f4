// The message a page sends through the page bridge: the JSON text {"cmd": string, "args": any},
// written by the bridge script but readable by any script of the page, so it is outside input.
#pragma once

#include <string_view>

#include "platform/web/page_types.h"
#include "platform/base/result.h"

namespace platform {

/// The command and arguments of one message (no "args": an empty object). Who calls, from which
/// origin and window, is left empty: that is the web view's to say, never the page's.
Result<PageCall> read_page_message(std::string_view text);

}  // namespace platform
