// Links of the shell's own scheme, "brovanite", are meant for the host: each goes to the host as an
// "open" message naming the window in front, or waits in `PendingLinks` while no host is connected.
// They come with the launch, through the deep-link plugin's new-url event, and with a second launch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"

namespace brovanite {

inline constexpr std::string_view kDeepLinkPrefix = "brovanite://";

/// Main thread. Sends {"op": "open", "url": link, "front": front window's label (else "main")} to
/// the host; while no host is connected, brings "main" forward and queues the link instead. Texts
/// that do not start with "brovanite://" exactly are ignored. A host that is connected but cannot
/// be written to loses the link, as it would any other line (and "main" comes forward).
///
/// The front window is taken here; the send, which waits for a host that has stopped reading, is
/// left to a thread of its own that takes the links one by one in the order they came, so the main
/// thread never waits on the host. "main" is brought forward by a main-thread task.
void handle_deep_link(const platform::AppHandle& app, const std::string& link);

/// Main thread: the listener of the new-url event. The payload must be a JSON array of strings that
/// all parse as URLs; otherwise the whole event is ignored.
void on_deep_link_event(const platform::AppHandle& app, const std::string& payload);

/// Main thread: a second launch handed over its arguments (program path first). The deep-link
/// plugin takes them, and the front window is unminimised and focused (not shown).
void on_second_instance(const platform::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace brovanite
