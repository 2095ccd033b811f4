// One running instance per user: the first launch listens on a Unix socket named after the
// application identifier, in a per-user folder of mode 0700; a later launch connects, hands over its
// arguments and working folder, and ends. The listener admits only peers of its own user.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/threads.h"

namespace platform {

struct SecondLaunch {
  std::vector<std::string> args;  // program path first
  std::string cwd;
};

/// Largest hand-over message accepted; a longer one is dropped whole.
inline constexpr std::size_t kInstanceMessageLimit = 1 << 20;

/// The per-user folder that holds the socket: $XDG_RUNTIME_DIR/brovanite when that is set and
/// absolute, else /tmp/brovanite-<uid>. Created with mode 0700 when missing; refused when it is not
/// a folder of this user or others may enter it.
Result<std::string> instance_socket_dir();

/// The listening side: accepts hand-overs on its own thread and passes each whole, well-formed one
/// to `on_launch` (on that thread). Stops and removes its socket when destroyed.
class InstanceServer {
 public:
  InstanceServer(int listen_fd, std::string path, std::function<void(SecondLaunch)> on_launch);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  void serve();
  void handle(int conn);

  int fd_;
  int wake_[2] = {-1, -1};
  std::string path_;
  std::function<void(SecondLaunch)> on_launch_;
  JoinableThread thread_;
};

struct InstanceClaim {
  /// Set when this launch is the running instance; null when it handed over to another.
  std::unique_ptr<InstanceServer> server;
};

/// Becomes the running instance for `identifier`, or hands `launch` to the one that runs. A socket
/// left by an instance that crashed is taken over.
Result<InstanceClaim> claim_instance(const std::string& dir, const std::string& identifier, const SecondLaunch& launch,
                                     std::function<void(SecondLaunch)> on_launch);

/// The hand-over message and its reading, exposed for tests and fuzzing.
std::string encode_second_launch(const SecondLaunch& launch);
Result<SecondLaunch> decode_second_launch(std::string_view message);

}  // namespace platform
