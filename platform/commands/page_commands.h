// The commands that an admitted page call runs. Commands that map onto what the platform does
// (window queries and commands on the calling window, the application's identity, emitting an
// application event, opening a URL with the system) run for real; every other command of the
// manifests answers an error that says it is not available here.
//
// Arguments are a JSON object (or null for a command without arguments); a value of the wrong
// type is an error and nothing runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"
#include "platform/app/backend.h"
#include "platform/web/permissions.h"

namespace platform {

/// Runs the admitted command `call.command` with the scope the authority handed it.
Result<Json> run_page_command(const AppHandle& app, const PageCall& call, const ScopeLists& scope);

/// The command keys that run here, in ascending order.
std::vector<std::string> available_page_commands();

/// Whether the opener's scope lets `url` be opened: no denied entry's "url" pattern matches it
/// and an allowed entry's does. Entries that are not objects with a string "url" count as absent.
bool url_in_scope(const ScopeLists& scope, std::string_view url);

}  // namespace platform
