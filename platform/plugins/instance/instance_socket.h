// One running instance per user: the first launch listens on a Unix socket named after the
// application identifier, in a per-user folder of mode 0700; a later launch connects, hands over its
// arguments and working folder, and ends. The listener admits only peers of its own user.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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

/// Largest hand-over message accepted; a longer one is dropped whole. Linux starts a program with
/// at most 6 MiB of arguments and environment; each of their bytes may take six in the message
/// (\u00XX), so every argument list the system allows fits.
inline constexpr std::size_t kInstanceMessageLimit = std::size_t{64} << 20;

/// How long a second launch waits for the running instance to take its hand-over.
inline constexpr int kHandOverWaitMs = 30000;

/// The per-user folder that holds the socket: $XDG_RUNTIME_DIR/brovanite when that is set and
/// absolute; else brovanite-instance in the user's cache folder ($XDG_CACHE_HOME when absolute,
/// else ~/.cache), which no other user can create first (a folder in /tmp could be). Created with
/// mode 0700 when missing; refused when it is not a folder of this user or others may enter it.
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
  /// Set when this launch is the running instance; null when another instance runs.
  std::unique_ptr<InstanceServer> server;
  /// Another instance runs but did not take this launch's hand-over: why. Unset when it took it.
  std::optional<std::string> hand_over_failed;
};

/// Becomes the running instance for `identifier`, or hands `launch` to the one that runs and waits
/// until that instance has taken it. A socket left by an instance that crashed is taken over. An
/// error means the mechanism itself failed (no socket could be bound).
Result<InstanceClaim> claim_instance(const std::string& dir, const std::string& identifier,
                                     const SecondLaunch& launch, std::function<void(SecondLaunch)> on_launch);

/// The hand-over message and its reading, exposed for tests and fuzzing.
std::string encode_second_launch(const SecondLaunch& launch);
Result<SecondLaunch> decode_second_launch(std::string_view message);

}  // namespace platform
