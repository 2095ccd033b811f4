#include "src/shell/update_replies.h"

#include "src/main/update_link.h"

namespace brovanite {

// Interim answers, see update_replies.h. Once wired:
//   update_check_reply:   return update_check_request(app);
//   update_install_reply: return update_install_request(app);

platform::Json update_check_reply(const platform::AppHandle& app) {
  return {{"update", update_state_copy(app)}};
}

platform::Json update_install_reply(const platform::AppHandle& app) {
  (void)app;
  return {{"error", "No update to install: check again."}};
}

}  // namespace brovanite
