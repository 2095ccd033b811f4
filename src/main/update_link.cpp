/*
 * Forwards the start's update steps to the update subsystem; `update_state_copy` looks the record
 * up through the application handle, so `create_update_record` has to run before it.
 */
#include "src/main/update_link.h"

#include "platform/base/threads.h"
#include "src/update/update_check.h"
#include "src/update/updates.h"

namespace brovanite {

void create_update_record(const platform::AppHandle& app) { register_updates(app); }

platform::Json update_state_copy(const platform::AppHandle& app) {
  return update_snapshot(*state_updates(app));
}

void start_update_loop(const platform::AppHandle& app) {
  platform::spawn_detached_or_fatal([app = platform::clone_app_handle(app)] { update_loop(app); });
}

}  // namespace brovanite
