/*
 * Checks the Host header before any route, then picks the route by path and checks the method it
 * allows. "/events" reads the log inside the ShellLink, and "/send" parses the body and passes it
 * to send_to_shell, which logs the line, so a sent message turns up in a later poll. No state is
 * kept here between requests.
 */
#include "examples/host/routes.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "examples/host/page.h"

namespace example_host {
namespace {

using nlohmann::json;

// Deeper messages are refused: the shell itself reads no deeper than 128 levels.
constexpr int kMaxDepth = 64;

// Logged lines can hold bytes that are not UTF-8; the replace handler puts a replacement character
// there, where the default would throw.
HttpResponse json_response(int status, const json& body) {
  return HttpResponse{.status = status,
                      .content_type = "application/json",
                      .body = body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

HttpResponse text_response(int status, std::string text) {
  return HttpResponse{.status = status, .body = std::move(text) + "\n"};
}

HttpResponse method_not_allowed(std::string allowed) {
  return HttpResponse{
      .status = 405, .body = "Method Not Allowed\n", .headers = {{"Allow", std::move(allowed)}}};
}

// The match is exact, port included: for port 8080 "localhost:8080" passes, but "localhost" alone
// does not.
bool is_own_authority(std::string_view authority, std::uint16_t port) {
  std::string suffix = ":" + std::to_string(port);
  return authority == "127.0.0.1" + suffix || authority == "localhost" + suffix;
}

// The first "since" decides: "a=1&since=42" gives 42. A missing or malformed value such as "4x"
// gives 0, which asks for every kept event.
std::uint64_t since_parameter(std::string_view query) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (!pair.starts_with("since=")) continue;
    pair.remove_prefix(6);
    std::uint64_t since = 0;
    auto [end, ec] = std::from_chars(pair.data(), pair.data() + pair.size(), since);
    return ec == std::errc() && end == pair.data() + pair.size() ? since : 0;
  }
  return 0;
}

HttpResponse send_message(ShellLink& link, std::uint16_t port, const HttpRequest& request) {
  auto origin = find_header(request, "origin");
  if (!origin || !origin->starts_with("http://") || !is_own_authority(origin->substr(7), port)) {
    return json_response(403, {{"error", "messages are taken only from this host's own page"}});
  }
  bool too_deep = false;
  json::parser_callback_t depth_check = [&](int depth, json::parse_event_t, json&) {
    if (depth > kMaxDepth) too_deep = true;
    // Returning false would only drop the value from the result, so parsing goes on and the flag
    // refuses the message afterwards.
    return true;
  };
  // The last argument turns exceptions off: a syntax error gives a discarded value, tested below.
  json message = json::parse(request.body, depth_check, false);
  if (message.is_discarded() || too_deep) return json_response(400, {{"error", "the body is not JSON"}});
  if (!message.is_object()) return json_response(400, {{"error", "the body is not a JSON object"}});
  // Always re-written in compact form: whatever the body held, the shell gets exactly one line.
  if (!send_to_shell(link, message)) return json_response(400, {{"error", "the message cannot be sent"}});
  return json_response(200, {{"sent", true}});
}

}  // namespace

HttpResponse handle_request(ShellLink& link, std::uint16_t port, const HttpRequest& request) {
  auto host = find_header(request, "host");
  if (!host) return text_response(400, "Missing Host header");
  if (!is_own_authority(*host, port)) return text_response(403, "Forbidden");

  // HEAD is routed like GET and gets the full response; the body is dropped when it is written
  // out.
  bool read = request.method == "GET" || request.method == "HEAD";
  if (request.path == "/") {
    if (!read) return method_not_allowed("GET, HEAD");
    return HttpResponse{.content_type = "text/html; charset=utf-8", .body = std::string(index_page())};
  }
  if (request.path == "/events") {
    if (!read) return method_not_allowed("GET, HEAD");
    return json_response(200, events_since(link.log, since_parameter(request.query)));
  }
  if (request.path == "/send") {
    if (request.method != "POST") return method_not_allowed("POST");
    return send_message(link, port, request);
  }
  return text_response(404, "Not Found");
}

}  // namespace example_host
