/*
 * Serves one fixed HTML page over loopback HTTP with plain sockets and threads. start() binds the
 * socket, reads back its port and launches an acceptor thread, which hands each connection to a
 * thread of its own; that thread reads a request head, records its target and sends the page. The
 * recorded targets and the list of connection threads share one mutex. An atomic stop flag, looked
 * at between waits of 100 ms, lets the destructor join the acceptor first and the connections
 * after it.
 */
#include "tests/e2e_gtk/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace e2e_gtk {

namespace {

/// Waits up to `ms` for `fd` to become readable.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  // A hang-up or an error on `fd` counts as readable too: poll returns 1 for it, and the accept or
  // recv that follows meets it.
  return r > 0;
}

void send_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a write to a connection the browser has closed return an error; a SIGPIPE
    // would end the whole process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::unique_ptr<PageServer> PageServer::start(std::string html, int port,
                                              std::function<void(const std::string&)> on_request) {
  std::unique_ptr<PageServer> s(new PageServer());
  s->html_ = std::move(html);
  s->on_request_ = std::move(on_request);
  s->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s->listener_ < 0) return nullptr;
  int reuse = 1;
  if (::setsockopt(s->listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(s->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
  if (::listen(s->listener_, 16) != 0) return nullptr;
  socklen_t length = sizeof address;
  if (::getsockname(s->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return nullptr;
  s->port_ = ntohs(address.sin_port);
  // Started last, so that the thread finds the fields above filled in.
  s->acceptor_ = std::thread([raw = s.get()] { raw->accept_loop(); });
  return s;
}

PageServer::~PageServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    // The threads are joined outside the lock, since serve() takes `mu_` to record its target and
    // would otherwise wait for the joiner. The acceptor has ended by now, so no thread is added
    // after the swap.
    std::lock_guard lock(mu_);
    connections.swap(connections_);
  }
  for (auto& c : connections) c.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string PageServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> PageServer::targets() const {
  std::lock_guard lock(mu_);
  return targets_;
}

bool PageServer::was_requested(const std::string& target) const {
  auto list = targets();
  return std::find(list.begin(), list.end(), target) != list.end();
}

void PageServer::accept_loop() {
  while (!stopping_) {
    if (!readable(listener_, 100)) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    // One thread per connection: a browser may open a connection and send nothing on it for long.
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void PageServer::serve(int fd) {
  std::string request;
  char buffer[4096];
  while (!stopping_ && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    if (!readable(fd, 100)) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  auto line_end = request.find("\r\n");
  auto first_space = request.find(' ');
  if (line_end != std::string::npos && first_space != std::string::npos && first_space < line_end) {
    auto second_space = request.find(' ', first_space + 1);
    if (second_space != std::string::npos && second_space < line_end) {
      // For "GET /?window=main HTTP/1.1" the spaces are at 3 and 17, so 13 characters are taken
      // from position 4.
      std::string target = request.substr(first_space + 1, second_space - first_space - 1);
      // Called before `mu_` is taken, on this connection's thread, so calls for different
      // connections may overlap.
      if (on_request_) on_request_(target);
      std::lock_guard lock(mu_);
      targets_.push_back(std::move(target));
    }
    send_all(fd,
             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
             "Connection: close\r\nContent-Length: " +
                 std::to_string(html_.size()) + "\r\n\r\n" + html_);
  }
  ::close(fd);
}

}  // namespace e2e_gtk
