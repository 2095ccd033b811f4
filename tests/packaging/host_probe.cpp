/*
 * Finds the host process below a shell and questions it over a small blocking HTTP client on the
 * loopback address. A test waits for the host to get its port and passes that port to the other
 * functions. Update states are filtered from the shell's lines, which in turn come from the host's
 * event list. Failures come back as empty results or false, so polling callers can simply try
 * again.
 */
#include "tests/packaging/host_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "tests/packaging/package_kit.h"

namespace package_testing {

// A matching child that does not listen yet is ignored and looked at again on the next poll, so a
// returned port is one that was open. Giving the old pid as other_than lets a caller wait for a
// replacement host.
std::optional<HostProcess> wait_for_host(pid_t shell, std::string_view name, std::optional<pid_t> other_than,
                                         std::chrono::milliseconds patience) {
  std::optional<HostProcess> found;
  wait_until(
      [&] {
        for (const pid_t pid : children_named(shell, name)) {
          if (other_than && pid == *other_than) continue;
          if (auto port = listening_port(pid)) {
            found = HostProcess{pid, *port};
            return true;
          }
        }
        return false;
      },
      patience);
  return found;
}

std::optional<HttpReply> http_request(int port, std::string_view method, std::string_view path,
                                      std::string_view body, const std::vector<std::string>& headers) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // The limit applies to each single send or receive, not to the exchange as a whole.
  timeval limit{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  // "Connection: close" matters: the receive loop below ends only when the server closes the
  // connection.
  std::string request = std::string(method) + " " + std::string(path) +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // Headers are passed without their line ending, which is added here.
  for (const auto& h : headers) request += h + "\r\n";
  request += "\r\n";
  request += body;
  std::size_t sent = 0;
  while (sent < request.size()) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error instead of a signal that would end the test program.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  const auto head_end = reply.find("\r\n\r\n");
  // A negative n is a timeout or error, and what arrived before it is discarded. Twelve bytes
  // cover "HTTP/1.1 " and three digits, so "HTTP/1.1 200 OK" gives 200.
  if (n < 0 || head_end == std::string::npos || !reply.starts_with("HTTP/1.1 ") || reply.size() < 12) {
    return std::nullopt;
  }
  return HttpReply{std::atoi(reply.substr(9, 3).c_str()), reply.substr(head_end + 4)};
}

// An empty list can mean no lines yet or a failed request; callers cannot tell which.
std::vector<std::string> shell_lines(int port) {
  std::vector<std::string> lines;
  auto reply = http_request(port, "GET", "/events");
  if (!reply || reply->status != 200) return lines;
  // With exceptions turned off, bad JSON becomes a value that is not an object and is caught by
  // the next check.
  const auto events = nlohmann::json::parse(reply->body, nullptr, false);
  if (!events.is_object() || !events.contains("events") || !events["events"].is_array()) return lines;
  for (const auto& e : events["events"]) {
    if (e.value("from", "") == "shell" && e.contains("line") && e["line"].is_string()) {
      lines.push_back(e["line"].get<std::string>());
    }
  }
  return lines;
}

std::vector<nlohmann::json> update_states(int port) {
  std::vector<nlohmann::json> states;
  constexpr std::string_view kPrefix = "BV_SHELL ";
  for (const auto& line : shell_lines(port)) {
    if (!line.starts_with(kPrefix)) continue;
    const auto message = nlohmann::json::parse(line.substr(kPrefix.size()), nullptr, false);
    if (message.is_object() && message.value("op", "") == "update" && message.contains("update")) {
      states.push_back(message["update"]);
    }
  }
  return states;
}

bool send_through_host(int port, const nlohmann::json& message) {
  // The host takes messages only from its own page, which it knows by the page's origin.
  auto reply =
      http_request(port, "POST", "/send", message.dump(),
                   {"Origin: http://127.0.0.1:" + std::to_string(port), "Content-Type: application/json"});
  // True means that the host answered 200, not that the shell has acted on the message.
  return reply && reply->status == 200;
}

}  // namespace package_testing
