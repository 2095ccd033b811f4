/*
 * Accepts loopback connections and gives each a detached thread that reads one request, calls the
 * handler, writes the response and closes the socket. Bytes are gathered up to the empty line and
 * parsed as a head, then the body is read to its declared length. A step that fails carries a
 * status, which becomes a plain error response, or 0, which closes without an answer. The threads
 * share the handler and the count of open connections, which is checked before a thread is
 * started.
 */
#include "examples/host/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace example_host {
namespace {

constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 64 * 1024;
constexpr int kMaxConnections = 64;
constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::atomic<int> open_connections{0};

// A status without a case here still gives a well-formed status line, with "Error" as its phrase.
std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    default:
      return "Error";
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The characters HTTP allows in methods and header names. Space, colon and control characters are
// not among them, and an empty text is refused.
bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// Changes ASCII letters only, whatever the locale, so header names can be compared byte by byte.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop continues with the rest. MSG_NOSIGNAL
    // makes a closed peer an error here instead of a SIGPIPE that could end the process.
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

HttpResponse error_response(int status) {
  return HttpResponse{.status = status, .body = std::string(reason(status)) + "\n"};
}

// Reads one request from the connection; a failure answers the status to reply with, or 0
// when the peer went away or was too slow and nothing should be sent.
std::expected<HttpRequest, int> read_request(int fd) {
  std::string data;
  char buffer[4096];
  size_t head_end;
  while ((head_end = data.find(kHeadEnd)) == std::string::npos) {
    // Tested before each read, so the buffer can pass the limit by at most one read of 4096 bytes.
    if (data.size() > kMaxHead) return std::unexpected(431);
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer closed; a negative value includes the receive timeout that
    // answer_connection sets.
    if (n <= 0) return std::unexpected(0);
    data.append(buffer, static_cast<size_t>(n));
  }
  // The end may arrive in the very read that passed the limit: a head of 17000 bytes is found
  // whole, leaves the loop and is refused here.
  if (head_end > kMaxHead) return std::unexpected(431);
  // The 2 keeps the line end of the last header line, which the parser needs, and leaves out the
  // empty line. For "GET / HTTP/1.1" with no headers, head_end is 14 and 16 bytes are passed.
  auto request = parse_request_head(std::string_view(data).substr(0, head_end + 2));
  if (!request) return request;

  // The body is read by Content-Length alone, so a request that frames it another way, such as
  // chunked, is refused rather than misread.
  if (find_header(*request, "transfer-encoding")) return std::unexpected(501);
  size_t length = 0;
  if (auto value = find_header(*request, "content-length")) {
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
    // The whole value must be digits: "12a" stops before its end and gives 400. A number too large
    // for size_t gives 413, as it is over the body limit in any case.
    if (value->empty() || ec != std::errc() || end != value->data() + value->size()) {
      return std::unexpected(ec == std::errc::result_out_of_range ? 413 : 400);
    }
  } else if (request->method == "POST") {
    return std::unexpected(411);
  }
  if (length > kMaxBody) return std::unexpected(413);

  // The last read of the head may have brought the start of the body with it, or all of it.
  request->body = data.substr(head_end + kHeadEnd.size());
  while (request->body.size() < length) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(0);
    request->body.append(buffer, static_cast<size_t>(n));
  }
  // Cuts off bytes past the declared length; without a Content-Length the length is 0 and the body
  // ends up empty.
  request->body.resize(length);
  return request;
}

void answer_connection(int fd, const HttpHandler& handler) {
  // A client that stalls must not hold its thread for ever.
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  auto request = read_request(fd);
  if (request) {
    // For HEAD the handler runs as for any other method; only the body is left out when the
    // response is written.
    send_all(fd, serialize_response(handler(*request), request->method != "HEAD"));
  } else if (request.error() != 0) {
    send_all(fd, serialize_response(error_response(request.error()), true));
  }
  shutdown(fd, SHUT_WR);
  close(fd);
}

}  // namespace

// The first header of that name wins. The view points into `request`, so it must not outlive the
// request or a change to its headers.
std::optional<std::string_view> find_header(const HttpRequest& request, std::string_view lower_name) {
  for (const auto& [name, value] : request.headers) {
    if (name == lower_name) return value;
  }
  return std::nullopt;
}

// Takes one line at a time off the front of the view; a rest without a line end is a 400, so the
// caller must pass the last line's end too.
std::expected<HttpRequest, int> parse_request_head(std::string_view head) {
  HttpRequest request;
  size_t line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::unexpected(400);
  std::string_view line = head.substr(0, line_end);
  head.remove_prefix(line_end + 2);

  size_t first = line.find(' ');
  // Without the test, first + 1 would wrap to 0 when there is no space and the search would start
  // over.
  size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  // Exactly two spaces are accepted: "GET / HTTP/1.1" has them at 3 and 5, while a third one
  // anywhere gives 400.
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    return std::unexpected(400);
  }
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (!is_token(method) || target.empty() || target.front() != '/' || !version.starts_with("HTTP/1.")) {
    return std::unexpected(400);
  }
  request.method = method;
  size_t question = target.find('?');
  // Without a "?" `question` is npos, and substr then takes the whole target.
  request.path = target.substr(0, question);
  if (question != std::string_view::npos) request.query = target.substr(question + 1);

  bool has_length = false;
  while (!head.empty()) {
    line_end = head.find("\r\n");
    if (line_end == std::string_view::npos) return std::unexpected(400);
    line = head.substr(0, line_end);
    head.remove_prefix(line_end + 2);
    size_t colon = line.find(':');
    // The name must be a token right up to the colon, which refuses "Host : x" and also
    // continuation lines, since they begin with a space or tab.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::unexpected(400);
    std::string name = lower(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    // The length 3 is needed: taken as a C string, the literal would end before its NUL and that
    // byte would not be looked for.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      return std::unexpected(400);
    }
    // Two lengths could make the body's end ambiguous.
    if (name == "content-length" && std::exchange(has_length, true)) return std::unexpected(400);
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  return request;
}

std::string serialize_response(const HttpResponse& response, bool with_body) {
  // Content-Length gives the body's size even when the body is left out, so HEAD reports what GET
  // would send.
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                    std::string(reason(response.status)) + "\r\nContent-Type: " + response.content_type +
                    "\r\nContent-Length: " + std::to_string(response.body.size()) +
                    "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (with_body) out += response.body;
  return out;
}

std::expected<int, std::string> listen_loopback(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // The shell offers the port again after a quick restart, while the last run's connections are
  // still in TIME-WAIT: those must not keep the page away from its origin (and its stored data).
  int reuse = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
    // Copied before close, which may change errno.
    std::string error = std::strerror(errno);
    close(fd);
    return std::unexpected("setsockopt: " + error);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0) {
    std::string error = std::strerror(errno);
    close(fd);
    return std::unexpected(error);
  }
  return fd;
}

// Needed when port 0 was asked for, as the system picks the number at bind. 0 here means the query
// failed.
std::uint16_t listening_port(int listener) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

void serve_forever(int listener, HttpHandler handler) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A full descriptor table would make accept fail at once again: give it a moment.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // fetch_add gives the count before this connection: the 64th sees 63 and is served, the 65th
    // sees 64, is taken off the count and closed unanswered.
    if (open_connections.fetch_add(1) >= kMaxConnections) {
      open_connections.fetch_sub(1);
      close(fd);
      continue;
    }
    try {
      // `handler` can be captured by reference because this function never returns, so its
      // parameter outlives the detached threads. `fd` is copied, as it changes with each round.
      std::thread([fd, &handler] {
        answer_connection(fd, handler);
        open_connections.fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      // The thread did not start, so its lambda will neither lower the count nor close the
      // descriptor; both are done here.
      open_connections.fetch_sub(1);
      close(fd);
    }
  }
}

}  // namespace example_host
