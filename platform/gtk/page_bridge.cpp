/*
 * Lets a page's script call the application core and get an answer back. Installing registers a
 * WebKit message handler and injects the script that posts to it; each message then becomes a
 * `PageCall`, goes to the sink of the window's owner and settles the page's reply with JSON or an
 * error text. The handler holds a raw pointer to the `NativeWindow`, so the window must stay at
 * its address while messages can arrive.
 */
#include "platform/gtk/page_bridge.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/base/json.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/native_window.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/web_context.h"
#include "platform/web/page_message.h"

namespace platform::gtk {

namespace {

constexpr const char* kHandlerName = "brovanite";

/// The command and arguments of one message; the bridge script sends it as JSON text.
Result<PageCall> read_message(JSCValue* value) {
  if (!jsc_value_is_string(value)) return fail("invoke: malformed call");
  char* text = jsc_value_to_string(value);
  std::string copy = text ? text : "";
  g_free(text);
  return read_page_message(copy);
}

// Holds a reference to the reply until the handler returns, since the command can close the window
// before the answer is sent. Not copyable, so the one reference taken is dropped once.
struct ReplyRef {
  explicit ReplyRef(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  ~ReplyRef() { webkit_script_message_reply_unref(reply); }
  ReplyRef(const ReplyRef&) = delete;
  ReplyRef& operator=(const ReplyRef&) = delete;
  WebKitScriptMessageReply* reply;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  ReplyRef answer(reply);
  // Retained for the same reason: the answer is built in this context after the command has run.
  auto context = GObjectPtr<JSCContext>::retain(jsc_value_get_context(value));
  auto call = read_message(value);
  if (!call) {
    webkit_script_message_reply_return_error_message(answer.reply, call.error().message.c_str());
    return TRUE;
  }
  // Who calls is the web view's business, never the page's.
  call->window_label = w->label;
  call->webview_label = w->label;
  // An address without a web origin, such as a data: one, gives "null", which does not match the
  // application's own origin.
  call->origin = origin_of(w->committed_uri);
  call->local = call->origin == w->owner->app_origin();

  BackendSink* sink = w->owner->sink();
  // The command may close this very window: nothing of `w` is used after it has run.
  Result<Json> result = sink ? sink->invoke(*call) : fail("invoke: the application is not running");
  if (!result) {
    webkit_script_message_reply_return_error_message(answer.reply, result.error().message.c_str());
    return TRUE;
  }
  std::string text = json_compact(*result);
  JSCValue* reply_value = jsc_value_new_from_json(context.get(), text.c_str());
  if (reply_value == nullptr) {
    webkit_script_message_reply_return_error_message(answer.reply,
                                                     "invoke: the answer could not be passed to the page");
    return TRUE;
  }
  webkit_script_message_reply_return_value(answer.reply, reply_value);
  g_object_unref(reply_value);
  return TRUE;
}

}  // namespace

Status install_page_bridge(NativeWindow& window) {
  WebKitUserContentManager* content = window.content.get();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                              nullptr)) {
    return fail("the page bridge could not be registered");
  }
  // The part after `::` is the signal's detail: only messages posted under this handler name reach
  // `on_message`.
  std::string handler_signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect(content, handler_signal.c_str(), signal_handler(&on_message), &window);
  std::string source(bridge_script());
  // Document start puts the script in place before the page's own scripts run; only the top frame
  // gets it, not its subframes.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return {};
}

}  // namespace platform::gtk
