#include "platform/plugins/instance/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/json.h"

namespace platform {
namespace {

constexpr int kReadTimeoutMs = 2000;

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return fail("the instance socket path is too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

sockaddr* as_sockaddr(sockaddr_un& a) { return reinterpret_cast<sockaddr*>(&a); }

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(os_error_text(errno));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

/// Connects to a running instance: the connected socket, nothing when none listens, or an error.
Result<int> connect_running(const std::string& path) {
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(addr.error());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error_text(errno));
  if (::connect(fd, as_sockaddr(*addr), sizeof *addr) == 0) return fd;
  int err = errno;
  ::close(fd);
  return fail(os_error_text(err));
}

/// Sends the hand-over on a connection to the running instance and waits until it has taken it.
Status hand_over(int conn, const SecondLaunch& launch) {
  if (Status sent = write_all(conn, encode_second_launch(launch)); !sent) {
    return fail("the running instance did not take the arguments: " + sent.error().message);
  }
  std::string answer;
  char buf[8];
  while (answer.find('\n') == std::string::npos && answer.size() < sizeof buf) {
    pollfd p{conn, POLLIN, 0};
    const int ready = ::poll(&p, 1, kHandOverWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return fail("the running instance did not answer");
    const ssize_t n = ready < 0 ? -1 : ::recv(conn, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("the running instance did not answer: " + os_error_text(errno));
    if (n == 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  if (answer != "ok\n") return fail("the running instance refused the arguments");
  return {};
}

/// Creates `path` and any missing parents with mode 0700; an existing folder is left as it is.
Status make_folders(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("cannot create " + part + ": " + os_error_text(errno));
    }
    if (at == std::string::npos) return {};
  }
}

/// The user's cache folder: $XDG_CACHE_HOME when absolute, else .cache in the home folder.
Result<std::string> user_cache_dir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache";
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
    return std::string(entry->pw_dir) + "/.cache";
  }
  return fail("no folder for the instance socket: neither XDG_RUNTIME_DIR nor a home folder is known");
}

}  // namespace

Result<std::string> instance_socket_dir() {
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/brovanite";
  } else {
    // Not /tmp: another user could create the folder there first and so keep this user's launches
    // from finding each other. Only the user can create folders in their own cache.
    Result<std::string> cache = user_cache_dir();
    if (!cache) return std::unexpected(cache.error());
    if (Status made = make_folders(*cache); !made) return std::unexpected(made.error());
    struct stat parent {};
    if (::stat(cache->c_str(), &parent) != 0)
      return fail("cannot inspect " + *cache + ": " + os_error_text(errno));
    if (parent.st_uid != ::geteuid() || (parent.st_mode & 022) != 0) {
      return fail("the cache folder " + *cache + " is not a folder that only this user can change");
    }
    dir = *cache + "/brovanite-instance";
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create " + dir + ": " + os_error_text(errno));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail("cannot inspect " + dir + ": " + os_error_text(errno));
  // Anyone who could enter the folder could replace the socket and receive the links.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return fail("the instance folder " + dir + " is not a private folder of this user");
  }
  return dir;
}

std::string encode_second_launch(const SecondLaunch& launch) {
  Json message = {{"args", launch.args}, {"cwd", launch.cwd}};
  return json_compact(message) + "\n";
}

Result<SecondLaunch> decode_second_launch(std::string_view message) {
  auto value = json_parse(message);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object() || !(*value)["args"].is_array() || !(*value)["cwd"].is_string()) {
    return fail("not a hand-over message");
  }
  SecondLaunch launch;
  for (const auto& a : (*value)["args"]) {
    if (!a.is_string()) return fail("not a hand-over message");
    launch.args.push_back(a.get<std::string>());
  }
  launch.cwd = (*value)["cwd"].get<std::string>();
  return launch;
}

InstanceServer::InstanceServer(int listen_fd, std::string path, std::function<void(SecondLaunch)> on_launch)
    : fd_(listen_fd), path_(std::move(path)), on_launch_(std::move(on_launch)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = spawn_joinable_or_fatal([this] { serve(); });
}

InstanceServer::~InstanceServer() {
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  thread_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void InstanceServer::serve() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int n = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    handle(conn);
    ::close(conn);
  }
}

void InstanceServer::handle(int conn) {
  ucred peer{};
  socklen_t len = sizeof peer;
  // Only this user's own launches may hand over links and bring windows forward.
  if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) return;
  std::string message;
  std::vector<char> buf(std::size_t{64} << 10);
  for (;;) {
    pollfd p{conn, POLLIN, 0};
    int ready = ::poll(&p, 1, kReadTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;  // a peer that stalls mid-message is dropped
    ssize_t n = ::recv(conn, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // closed before the message ended
    const std::size_t searched = message.size();  // only the new bytes can hold the newline
    message.append(buf.data(), static_cast<std::size_t>(n));
    if (message.size() > kInstanceMessageLimit) return;
    if (auto nl = message.find('\n', searched); nl != std::string::npos) {
      message.resize(nl);
      break;
    }
  }
  auto launch = decode_second_launch(message);
  if (!launch) {
    // The launch then knows at once that it was not taken, and says so.
    (void)write_all(conn, "no\n");
    return;
  }
  (void)write_all(conn, "ok\n");
  on_launch_(std::move(*launch));
}

Result<InstanceClaim> claim_instance(const std::string& dir, const std::string& identifier,
                                     const SecondLaunch& launch,
                                     std::function<void(SecondLaunch)> on_launch) {
  const std::string path = dir + "/" + identifier + ".sock";
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(addr.error());
  // Launches claim one at a time, so that a stale socket is only removed while nobody can be
  // binding a fresh one.
  const std::string lock_path = dir + "/" + identifier + ".lock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail("cannot open " + lock_path + ": " + os_error_text(errno));
  while (::flock(lock_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock_fd};

  if (auto conn = connect_running(path)) {
    InstanceClaim handed;
    if (Status taken = hand_over(*conn, launch); !taken) handed.hand_over_failed = taken.error().message;
    ::close(*conn);
    return handed;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error_text(errno));
  // Nobody listens: a socket file left behind by a crashed instance is stale.
  ::unlink(path.c_str());
  if (::bind(fd, as_sockaddr(*addr), sizeof *addr) == 0 && ::listen(fd, 16) == 0) {
    ::chmod(path.c_str(), 0600);
    return InstanceClaim{std::make_unique<InstanceServer>(fd, path, std::move(on_launch)), std::nullopt};
  }
  int err = errno;
  ::close(fd);
  return fail("could not listen on " + path + ": " + os_error_text(err));
}

}  // namespace platform
