// The deep-link plugin: links of the application's URL schemes that the process was started with
// (its current links), and the application event it emits when a second launch brings a new one.
// Its schemes come from the "deep-link" entry of the configuration's plugin settings:
// {"desktop": {"schemes": ["brovanite", ...]}}.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/base/json.h"

namespace platform {

inline constexpr const char* kDeepLinkPluginName = "deep-link";
/// Emitted with a JSON array of URL texts when new links arrive.
inline constexpr const char* kDeepLinkNewUrlEvent = "deep-link://new-url";

/// The schemes of the plugin's settings, lower-cased; entries that are not strings, and settings of
/// any other shape, give none.
std::vector<std::string> deep_link_schemes(const Json& settings);

/// The link an argument list (program path first) carries: when exactly one argument follows the
/// path and it parses as a URL whose scheme is one of `schemes`, the URL as the parser writes it;
/// otherwise nothing.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

/// At set-up the plugin reads its schemes and takes the link of this launch's arguments
/// (`launch_args`) as its current link.
Plugin deep_link_plugin();

/// The current links (full URL texts, in order); an error when the plugin is not registered.
Result<std::vector<std::string>> deep_link_current(const AppHandle& app);

/// A second launch's argument list: when `deep_link_from_args` finds a link, it becomes the only
/// current link and the new-url event is emitted with a one-element array holding it. Any other
/// list, or a plugin that is not registered, changes nothing.
void deep_link_handle_args(const AppHandle& app, const std::vector<std::string>& args);

}  // namespace platform
