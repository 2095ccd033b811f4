// A web server on the loopback address that plays the host's web service in end-to-end tests: it
// answers every request with one page and records each request's target ("/?window=main"), so that
// a test can tell which address each window loaded.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e_gtk {

class PageServer {
 public:
  /// Listens on 127.0.0.1 at `port` (0: a free port), bound as servers bind (SO_REUSEADDR);
  /// nothing when it cannot. `on_request` sees each request's target as it arrives.
  static std::unique_ptr<PageServer> start(std::string html, int port = 0,
                                           std::function<void(const std::string&)> on_request = {});
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  /// "http://127.0.0.1:PORT/"
  std::string url() const;
  int port() const { return port_; }
  /// The targets of the requests so far, in order of arrival.
  std::vector<std::string> targets() const;
  bool was_requested(const std::string& target) const;

 private:
  PageServer() = default;
  void accept_loop();
  void serve(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::string html_;
  std::function<void(const std::string&)> on_request_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::string> targets_;
  std::vector<std::thread> connections_;
};

}  // namespace e2e_gtk
