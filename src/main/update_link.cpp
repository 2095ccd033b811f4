#include "src/main/update_link.h"

#include <mutex>

#include "platform/base/semver.h"

namespace brovanite {
namespace {

/// The update state until the update subsystem keeps it: the five keys of a fresh start.
struct StartUpdateState {
  std::mutex mu;
  platform::Json state;
};

}  // namespace

void create_update_record(const platform::AppHandle& app) {
  auto record = std::make_shared<StartUpdateState>();
  record->state = platform::Json{{"supported", true},
                                 {"state", "idle"},
                                 {"current", platform::semver_display(platform::app_context(app).package.package_version)},
                                 {"installable", true},
                                 {"why", nullptr}};
  platform::manage_state_shared(app, std::move(record));
}

platform::Json update_state_copy(const platform::AppHandle& app) {
  auto& record = platform::app_state<StartUpdateState>(app);
  std::lock_guard lock(record.mu);
  return record.state;
}

void start_update_loop(const platform::AppHandle& app) { (void)app; }

}  // namespace brovanite
