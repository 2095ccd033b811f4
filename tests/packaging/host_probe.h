// A look at a running shell through its host, when the host is the example host: the host's web
// service lists every line that passed between the two (GET /events) and forwards a message to the
// shell for its own page (POST /send), which is how these tests see what the shell told its host
// and make requests of the shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace package_testing {

struct HostProcess {
  pid_t pid = -1;
  int port = 0;  // where its web service listens
};

/// Waits for a host that `shell` started: a child process with the command name `name` (the first
/// 15 bytes of its file name) that listens on a port; one other than `other_than`, when given.
std::optional<HostProcess> wait_for_host(pid_t shell, std::string_view name, std::optional<pid_t> other_than,
                                         std::chrono::milliseconds patience);

struct HttpReply {
  int status = 0;
  std::string body;
};

/// One plain HTTP/1.1 request to 127.0.0.1:`port`; nothing when no whole reply came.
std::optional<HttpReply> http_request(int port, std::string_view method, std::string_view path,
                                      std::string_view body = {},
                                      const std::vector<std::string>& headers = {});

/// The lines the shell wrote to the example host, oldest first (those the host still keeps).
std::vector<std::string> shell_lines(int port);

/// The update state of every "update" message among them, oldest first.
std::vector<nlohmann::json> update_states(int port);

/// Has the example host send `message` to the shell, as its own page would.
bool send_through_host(int port, const nlohmann::json& message);

}  // namespace package_testing
