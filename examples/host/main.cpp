// brovanite-example-host: a small host for trying the shell by hand. It serves one page on the
// loopback address, announces itself and three spaces to the shell, forwards the page's messages
// to the shell and keeps the shell's lines for the page to show. It ends when its input ends,
// which is how the shell asks a host to stop.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "examples/host/http.h"
#include "examples/host/routes.h"
#include "examples/host/shell_link.h"

namespace example_host {
namespace {

// The port the shell offers in PORT; unset, empty, "0" or unusable means any free port.
std::uint16_t offered_port() {
  const char* text = std::getenv("PORT");
  if (text == nullptr) return 0;
  std::string_view value(text);
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
  return ec == std::errc() && end == value.data() + value.size() ? port : 0;
}

const nlohmann::json kSpaces = {
    {"op", "spaces"},
    {"spaces",
     {{{"id", "personal"}, {"name", "Personal"}},
      {{"id", "work"}, {"name", "Work"}},
      {{"id", "home"}, {"name", "Home"}}}},
};

int run() {
  std::uint16_t wanted = offered_port();
  auto listener = listen_loopback(wanted);
  if (!listener && wanted != 0) listener = listen_loopback(0);  // the offered port is taken
  if (!listener) {
    std::fprintf(stderr, "example host: cannot listen on 127.0.0.1: %s\n", listener.error().c_str());
    return 1;
  }
  std::uint16_t port = listening_port(*listener);

  // Lives until the process ends: the server threads use it to the last moment.
  auto* link = new ShellLink();
  std::thread([fd = *listener, link, port] {
    serve_forever(fd,
                  [link, port](const HttpRequest& request) { return handle_request(*link, port, request); });
  }).detach();

  write_ready_line(*link, "http://127.0.0.1:" + std::to_string(port) + "/");
  send_to_shell(*link, kSpaces);
  read_shell_lines(*link);
  return 0;
}

}  // namespace
}  // namespace example_host

int main() {
  signal(SIGPIPE, SIG_IGN);
  int status = example_host::run();
  std::fflush(stdout);
  // The server threads are still running: end without tearing down what they use.
  std::_Exit(status);
}
