// The backend of `brovanite-headless`, configured from its environment.
#include <cstdlib>

#include "platform/base/json.h"
#include "platform/headless/headless.h"

namespace platform {
namespace headless {

// Starts from the default options and overrides only what a variable sets.
HeadlessOptions options_from_env() {
  HeadlessOptions o;
  if (const char* v = std::getenv("BROVANITE_HEADLESS_TRACE")) o.trace_path = v;
  if (const char* v = std::getenv("BROVANITE_HEADLESS_CONTROL")) o.control_path = v;
  if (const char* v = std::getenv("BROVANITE_HEADLESS_MONITORS")) {
    auto list = json_parse(v);
    if (list && list->is_array()) {
      std::vector<Monitor> monitors;
      for (const auto& m : *list) {
        if (!m.is_object()) continue;
        // {"w":800} becomes a monitor at 0,0 of 800 by 1080 with scale 1; an entry that is not an
        // object was skipped above.
        auto num = [&](const char* key, double fallback) {
          return m.contains(key) && m[key].is_number() ? m[key].get<double>() : fallback;
        };
        monitors.push_back(Monitor{num("x", 0), num("y", 0), num("w", 1920), num("h", 1080), num("scale", 1)});
      }
      // An array replaces the default list even when it leaves no monitors, as "[]" does; text
      // that is not a JSON array leaves the default in place.
      o.monitors = std::move(monitors);
    }
  }
  return o;
}

}  // namespace headless

std::shared_ptr<Backend> make_default_backend() {
  return headless::make_headless_backend(headless::options_from_env());
}

}  // namespace platform
