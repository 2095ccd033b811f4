// Window titles: every recorded window's title tells which space it shows, worked out from the
// records and the spaces the host announced. Windows without a record keep their titles.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "src/windows/registry.h"

namespace brovanite {

/// The title of `records[index]`: "Brovanite" when there is one record; otherwise "Brovanite — "
/// (U+2014) and the record's name, else the name of the first space with its id (even empty),
/// else "Personal" for the space "personal" or an empty space, else the space id itself.
std::string window_title(const std::vector<Win>& records, std::size_t index,
                         const std::vector<Space>& spaces);

/// Sets every recorded window's title from copies taken under the lock; runs on any thread.
void refresh_titles(const platform::AppHandle& app);

/// `refresh_titles` as a task for the main thread (hand it to `send_to_event_loop`).
std::function<void()> refresh_titles_task(const platform::AppHandle& app);

}  // namespace brovanite
