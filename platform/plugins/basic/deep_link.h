// The deep-link plugin: links of the application's URL schemes that the process was started with
// (its current links), and the application event it emits when a new one arrives.
#pragma once

#include <string>
#include <vector>

#include "platform/app/app.h"

namespace platform {

inline constexpr const char* kDeepLinkPluginName = "deep-link";
/// Emitted with a JSON array of URL texts when new links arrive.
inline constexpr const char* kDeepLinkNewUrlEvent = "deep-link://new-url";

/// Takes its schemes from the "deep-link" entry of the configuration's plugin settings.
Plugin deep_link_plugin();

/// The links this process was started with (full URL texts, in order).
Result<std::vector<std::string>> deep_link_current(const AppHandle& app);

/// A second launch's argument list (program path first): when exactly one argument follows the
/// path and it is a URL of a configured scheme, it becomes the current link and the new-url event
/// is emitted with it. Any other list is ignored.
void deep_link_handle_args(const AppHandle& app, const std::vector<std::string>& args);

}  // namespace platform
