/*
 * Maps command keys to handlers and runs the one a page call names. A handler gets the
 * application, the call and the scope bundled as one input, checks the shape of the arguments
 * before it acts, and answers JSON or an error. Commands on a window find it through the label in
 * the call, so a page's arguments cannot choose another window. Small factories build the handlers
 * that differ only in the function they call; those that take arguments or return several values
 * are written out.
 */
#include "platform/commands/page_commands.h"

#include <functional>
#include <map>

#include "platform/app/backend.h"
#include "platform/web/glob.h"
#include "platform/window/window.h"

namespace platform {
namespace {

// Holds references to what the caller of `run_page_command` passed, so a handler must not keep it,
// or capture it in work that outlives the call.
struct CommandInput {
  const AppHandle& app;
  const PageCall& call;
  const ScopeLists& scope;
};
using Handler = std::function<Result<Json>(const CommandInput&)>;

// Null passes here because commands without arguments share this check; an array, a number or a
// string is refused.
Status check_object_args(const PageCall& call) {
  if (call.args.is_null() || call.args.is_object()) return {};
  return fail("command " + call.command + ": arguments must be a JSON object");
}

// A missing key, a value of another type and null arguments all end in the same error, so a
// handler that gets a string also knows that `args` is an object.
Result<std::string> string_arg(const PageCall& call, const char* key) {
  if (auto st = check_object_args(call); !st) return std::unexpected(st.error());
  if (call.args.is_object()) {
    auto it = call.args.find(key);
    if (it != call.args.end() && it->is_string()) return it->get<std::string>();
  }
  return fail("command " + call.command + ": argument \"" + key + "\" must be a string");
}

// Looks the window up by label on each call, so a label that no longer names a window gives an
// error before the query or command runs.
Result<Window> calling_window(const CommandInput& in) {
  if (auto st = check_object_args(in.call); !st) return std::unexpected(st.error());
  auto w = webview_window_by_label(in.app, in.call.window_label);
  if (!w) return fail("window \"" + in.call.window_label + "\" not found");
  return *w;
}

// Passes a failure on unchanged and converts a value to JSON, so a query's true becomes JSON true.
template <class T>
Result<Json> as_json(Result<T> value) {
  if (!value) return std::unexpected(value.error());
  return Json(*value);
}

// A command that succeeds has no value to give, so the page receives null.
Result<Json> as_json(Status status) {
  if (!status) return std::unexpected(status.error());
  return Json(nullptr);
}

/// A query of the calling window whose answer is a plain JSON value.
template <class F>
Handler window_query(F query) {
  return [query](const CommandInput& in) -> Result<Json> {
    auto w = calling_window(in);
    if (!w) return std::unexpected(w.error());
    return as_json(query(*w));
  };
}

// Counterpart of `window_query` for functions that return a Status: success answers null rather
// than a value.
Handler window_command(Status (*command)(const Window&)) {
  return [command](const CommandInput& in) -> Result<Json> {
    auto w = calling_window(in);
    if (!w) return std::unexpected(w.error());
    return as_json(command(*w));
  };
}

Result<Json> outer_position(const CommandInput& in) {
  auto w = calling_window(in);
  if (!w) return std::unexpected(w.error());
  auto p = window_outer_position(*w);
  if (!p) return std::unexpected(p.error());
  return Json{{"x", p->x}, {"y", p->y}};
}

Result<Json> inner_size(const CommandInput& in) {
  auto w = calling_window(in);
  if (!w) return std::unexpected(w.error());
  auto s = window_inner_size(*w);
  if (!s) return std::unexpected(s.error());
  return Json{{"height", s->height}, {"width", s->width}};
}

// The title is read before the window is looked up, so a bad argument is the error reported when
// both are wrong.
Result<Json> set_title(const CommandInput& in) {
  auto title = string_arg(in.call, "title");
  if (!title) return std::unexpected(title.error());
  auto w = calling_window(in);
  if (!w) return std::unexpected(w.error());
  return as_json(window_set_title(*w, std::move(*title)));
}

// Serves the keys for windows and for webviews alike, and does not need the calling window to
// exist.
Result<Json> list_labels(const CommandInput& in) {
  if (auto st = check_object_args(in.call); !st) return std::unexpected(st.error());
  Json labels = Json::array();
  for (const auto& w : webview_windows(in.app)) labels.push_back(w.label);
  return labels;
}

Result<Json> monitors(const CommandInput& in) {
  if (auto st = check_object_args(in.call); !st) return std::unexpected(st.error());
  auto list = available_monitors(in.app);
  if (!list) return std::unexpected(list.error());
  Json out = Json::array();
  for (const auto& m : *list) {
    out.push_back({{"height", m.height}, {"scale", m.scale}, {"width", m.width}, {"x", m.x}, {"y", m.y}});
  }
  return out;
}

// `pick` is a plain function pointer, so the lambdas given in the table must capture nothing. The
// text is read anew at each call.
Handler context_text(std::string (*pick)(const AppContext&)) {
  return [pick](const CommandInput& in) -> Result<Json> {
    if (auto st = check_object_args(in.call); !st) return std::unexpected(st.error());
    return Json(pick(app_context(in.app)));
  };
}

/// Event names are kept to a plain alphabet so that every listener can use them as keys as they are.
bool is_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Ranges are compared by hand, so the result does not depend on the locale: "app/ready:1"
    // passes, while "a b" and any name with a non-ASCII letter fail.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<Json> emit(const CommandInput& in) {
  auto name = string_arg(in.call, "event");
  if (!name) return std::unexpected(name.error());
  if (!is_event_name(*name)) {
    return fail("command " + in.call.command +
                ": an event name holds only letters, digits and the characters - / : _");
  }
  // `string_arg` succeeded, so `args` is an object and can be searched. A missing payload is sent
  // as the text "null", the same as an explicit null.
  auto payload = in.call.args.find("payload");
  emit_event(in.app, *name, payload == in.call.args.end() ? "null" : json_compact(*payload));
  return Json(nullptr);
}

Result<Json> open_url(const CommandInput& in) {
  auto url = string_arg(in.call, "url");
  if (!url) return std::unexpected(url.error());
  // The scope is checked before anything is handed to the main thread, and the text checked is the
  // very text that is opened.
  if (!url_in_scope(in.scope, *url))
    return fail("URL " + json_quote(*url) + " is not allowed by the opener's scope");
  // The lambda captures copies, so it does not refer to `in` or to the local `url`.
  AppHandle app = in.app;
  std::string target = *url;
  return main_thread_query<Json>(
      app, [app, target]() -> Result<Json> { return as_json(app_backend(app).open_with_system(target)); });
}

// Built once, on the first call, and constant afterwards, so handlers keep no state between calls.
// A new command needs an entry here to run; the map's ordering also gives
// `available_page_commands` its ascending list.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"core:app|identifier", context_text([](const AppContext& c) { return c.config.app_identifier; })},
      {"core:app|name", context_text([](const AppContext& c) { return c.package.product_name; })},
      {"core:app|version",
       context_text([](const AppContext& c) { return semver_display(c.package.package_version); })},
      {"core:event|emit", emit},
      {"core:webview|list_webviews", list_labels},
      {"core:window|available_monitors", monitors},
      {"core:window|close", window_command(window_close)},
      {"core:window|hide", window_command(window_hide)},
      {"core:window|inner_size", inner_size},
      {"core:window|is_focused", window_query(window_is_focused)},
      {"core:window|is_fullscreen", window_query(window_is_fullscreen)},
      {"core:window|is_minimized", window_query(window_is_minimized)},
      {"core:window|is_visible", window_query(window_is_visible)},
      {"core:window|list_windows", list_labels},
      {"core:window|outer_position", outer_position},
      {"core:window|scale_factor", window_query(window_scale_factor)},
      {"core:window|set_focus", window_command(window_set_focus)},
      {"core:window|set_title", set_title},
      {"core:window|show", window_command(window_show)},
      {"core:window|unminimize", window_command(window_unminimize)},
      {"plugin:opener|open_url", open_url},
  };
  return table;
}

}  // namespace

bool url_in_scope(const ScopeLists& scope, std::string_view url) {
  auto any_matches = [url](const std::vector<Json>& entries) {
    for (const auto& entry : entries) {
      auto pattern_text = json_string_at(entry, "url");
      if (!pattern_text) continue;
      auto pattern = GlobPattern::compile(*pattern_text);
      if (pattern && pattern->matches(url)) return true;
    }
    return false;
  };
  // A denied match wins: a URL that matches both lists is refused. With an empty allowed list
  // nothing can be opened.
  return !any_matches(scope.denied) && any_matches(scope.allowed);
}

std::vector<std::string> available_page_commands() {
  std::vector<std::string> out;
  for (const auto& [key, handler] : handlers()) out.push_back(key);
  return out;
}

// The key must match exactly. An admitted command without an entry in the table answers an error,
// so admission alone does not mean that it can run.
Result<Json> run_page_command(const AppHandle& app, const PageCall& call, const ScopeLists& scope) {
  auto handler = handlers().find(call.command);
  if (handler == handlers().end()) return fail("command " + call.command + " is not available here");
  return handler->second(CommandInput{app, call, scope});
}

}  // namespace platform
