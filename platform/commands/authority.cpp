/*
 * Gets the call's scope from admission first and runs the command with it; a refusal's error goes
 * back instead.
 */
#include "platform/commands/authority.h"

#include "platform/commands/page_commands.h"
#include "platform/web/admission.h"

namespace platform {

Result<Json> authorize_page_call(const AppHandle& app, const PageCall& call) {
  auto scope = admit_page_call(app_context(app).permissions, call);
  if (!scope) return std::unexpected(scope.error());
  return run_page_command(app, call, *scope);
}

}  // namespace platform
