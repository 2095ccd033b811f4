/*
 * Turns one host message into one reply line: "op" picks the function that works out the body, the
 * request's id is added, and the result goes to the host writer.
 */
#include "src/shell/host_requests.h"

#include "src/link/host_writer.h"
#include "src/shell/pdf_request.h"
#include "src/shell/save_request.h"
#include "src/shell/update_replies.h"
#include "src/windows/host_flows.h"

namespace brovanite {

platform::Json request_reply_body(const platform::AppHandle& app, const platform::Json& message) {
  std::optional<std::string> op = platform::json_string_at(message, "op");
  if (!op) return {{"error", "unknown"}};
  if (*op == "pdf") return pdf_request(app, message);
  if (*op == "save") return save_request(app, message);
  if (*op == "open-window") {
    return open_space_window(app, platform::json_string_or(message, "space", ""),
                             platform::json_string_or(message, "from", "main"));
  }
  if (*op == "update-check") return update_check_reply(app);
  if (*op == "update-install") return update_install_reply(app);
  return {{"error", "unknown"}};
}

platform::Json reply_with_re(platform::Json body, const std::string& id) {
  // Setting a key needs an object, so any other body gives way to an empty one: a body of 5 with
  // the id "7" becomes {"re": "7"}. A "re" already in the body is overwritten.
  if (!body.is_object()) body = platform::Json::object();
  body["re"] = id;
  return body;
}

void handle_host_request(const platform::AppHandle& app, const platform::Json& message,
                         const std::string& id) {
  (void)send_to_host(app, reply_with_re(request_reply_body(app, message), id));
}

}  // namespace brovanite
