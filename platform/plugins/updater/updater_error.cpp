/*
 * Gives an error's text and tells time-outs apart; the timeout flag counts only for HttpFailure.
 */
#include "platform/plugins/updater/updater_error.h"

namespace platform {

std::string updater_error_display(const UpdaterError& error) { return error.message; }

bool http_error_is_timeout(const UpdaterError& error) {
  return error.kind == UpdaterErrorKind::HttpFailure && error.timeout;
}

}  // namespace platform
