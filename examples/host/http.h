// A small HTTP/1.1 server for the example host: one request per connection (the answer closes
// it), bodies only with Content-Length, listening on the loopback address alone.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace example_host {

struct HttpRequest {
  std::string method;
  std::string path;                                          // the target up to its "?"
  std::string query;                                         // the target after its "?", without it
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers = {};  // added after the standard ones
};

/// The value of the header `lower_name` (given in lower case), if the request has it.
std::optional<std::string_view> find_header(const HttpRequest& request, std::string_view lower_name);

/// Parses a request head: the request line and the header lines, each ended by "\r\n", without
/// the empty line that ends the head. A failure answers the HTTP status to reply with.
std::expected<HttpRequest, int> parse_request_head(std::string_view head);

/// The response as bytes, with Content-Length and "Connection: close"; `with_body` false for HEAD.
std::string serialize_response(const HttpResponse& response, bool with_body);

/// A listening TCP socket on 127.0.0.1 at `port` (0: any free port), not inherited by children.
std::expected<int, std::string> listen_loopback(std::uint16_t port);

/// The port a listening socket is bound to.
std::uint16_t listening_port(int listener);

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

/// Accepts connections until the process ends; each is answered on a thread of its own.
/// `handler` is called from those threads, possibly at the same time.
[[noreturn]] void serve_forever(int listener, HttpHandler handler);

}  // namespace example_host
