/*
 * Parses the bridge's JSON text into a PageCall, filling in only the command and its arguments.
 */
#include "platform/web/page_message.h"

#include "platform/base/json.h"

namespace platform {

Result<PageCall> read_page_message(std::string_view text) {
  auto parsed = json_parse(text);
  if (!parsed || !parsed->is_object()) return fail("invoke: malformed call");
  auto command = json_string_at(*parsed, "cmd");
  if (!command) return fail("invoke: malformed call");
  PageCall call;
  call.command = *command;
  auto args = parsed->find("args");
  // "args" may be any JSON value, null included; its shape is not checked here.
  call.args = args == parsed->end() ? Json::object() : *args;
  return call;
}

}  // namespace platform
