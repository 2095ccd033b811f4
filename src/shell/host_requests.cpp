#include "src/shell/host_requests.h"

#include "src/main/host_writer.h"

namespace brovanite {

platform::Json reply_with_re(platform::Json body, const std::string& id) {
  if (!body.is_object()) body = platform::Json::object();
  body["re"] = id;
  return body;
}

void handle_host_request(const platform::AppHandle& app, const platform::Json& message, const std::string& id) {
  (void)message;
  platform::Json body = {{"error", "unknown"}};
  (void)send_to_host(app, reply_with_re(std::move(body), id));
}

}  // namespace brovanite
