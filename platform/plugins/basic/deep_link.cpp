/*
 * Set-up reads the accepted schemes, tests this launch's arguments against them and registers the
 * shared state with the application. The other entry points look that state up and do without it
 * if set-up has not run. A later argument list goes through the same test, and a match replaces
 * the current links before the event goes out.
 */
#include "platform/plugins/basic/deep_link.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/base/url.h"

namespace platform {
namespace {

/// The plugin's record, registered by its set-up.
struct DeepLinkState {
  std::vector<std::string> schemes;  // fixed after set-up
  // Guards `current` only; `schemes` is read without it.
  std::mutex mu;
  std::vector<std::string> current;
};

// Lets a configured "Brovanite" equal the lower-case scheme of a parsed URL, since the later
// comparison is exact.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::vector<std::string> deep_link_schemes(const Json& settings) {
  std::vector<std::string> schemes;
  if (!settings.is_object()) return schemes;
  auto desktop = settings.find("desktop");
  if (desktop == settings.end() || !desktop->is_object()) return schemes;
  auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) return schemes;
  for (const Json& item : *list) {
    if (item.is_string()) schemes.push_back(ascii_lower(item.get<std::string>()));
  }
  return schemes;
}

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  Result<Url> url = url_parse(args[1]);
  if (!url) return std::nullopt;
  // The parser writes the scheme in lower case.
  if (std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) return std::nullopt;
  return url->href();
}

Plugin deep_link_plugin() {
  Plugin plugin{kDeepLinkPluginName, {}, {}};
  plugin.setup = [](const AppHandle& app) -> Status {
    auto state = std::make_shared<DeepLinkState>();
    const auto& settings = app_context(app).config.plugin_settings;
    // Without an entry the scheme list stays empty, so no argument ever counts as a link.
    if (auto entry = settings.find(kDeepLinkPluginName); entry != settings.end()) {
      state->schemes = deep_link_schemes(entry->second);
    }
    // Needs no lock, because the state is shared only once it is registered below.
    if (auto link = deep_link_from_args(launch_args(), state->schemes))
      state->current.push_back(std::move(*link));
    manage_state_shared(app, std::move(state));
    return {};
  };
  return plugin;
}

Result<std::vector<std::string>> deep_link_current(const AppHandle& app) {
  auto state = try_app_state<DeepLinkState>(app);
  if (!state) return fail("the deep-link plugin is not registered");
  std::lock_guard lock(state->mu);
  return state->current;
}

void deep_link_handle_args(const AppHandle& app, const std::vector<std::string>& args) {
  auto state = try_app_state<DeepLinkState>(app);
  if (!state) return;
  std::optional<std::string> link = deep_link_from_args(args, state->schemes);
  if (!link) return;
  {
    // The lock is released before the event is emitted, so a listener that calls
    // `deep_link_current` during the emit can take it and sees the new link.
    std::lock_guard lock(state->mu);
    state->current = {*link};
  }
  emit_event(app, kDeepLinkNewUrlEvent, json_compact(Json::array({*link})));
}

}  // namespace platform
