/*
 * Wraps POSIX file calls so that failures come back as `Status` or `Result`, mostly with the
 * system's error text, and edits paths as plain strings. An `Fd` owns each opened descriptor and
 * closes it on early returns. Both readers end in `read_text`, which enforces the size limit and
 * UTF-8. The path functions that take names apart first normalise the end with `strip_trailing`,
 * and `create_dir_all` climbs the tree with `path_parent`.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/env.h"
#include "platform/base/text.h"

namespace platform {
namespace {

// Call this straight after the failing call, since another system call may overwrite errno.
Status os_failure() { return fail(os_error_text(errno)); }

// Removes trailing "/" and "/." so that the last component is a real name; keeps a lone "/".
std::string_view strip_trailing(std::string_view s) {
  for (;;) {
    if (s.size() > 1 && s.back() == '/') {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && s.ends_with("/.")) {
      // Only the dot goes here; the next round decides about the slash. "a/b/./" becomes "a/b/.",
      // "a/b/" and then "a/b", while "/." stops at "/".
      s.remove_suffix(1);
    } else {
      return s;
    }
  }
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

Fd::~Fd() { reset(); }

int Fd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Takes ownership of `fd`, which must not be the descriptor already held: that one is closed
// first.
void Fd::reset(int fd) noexcept {
  // close(2) is not repeated on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Status fd_write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return fail("failed to write whole buffer");
    // A write may take only part: after 4 of 10 bytes the next round sends the other 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status create_dir_all(const std::string& path) {
  // This also ends the recursion for relative paths: the parent of "a" is "", which counts as
  // present.
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  if (errno != ENOENT) {
    // Saved because the stat in `path_is_dir` may change errno. An existing directory is success,
    // but an existing file still reports the mkdir error.
    const int err = errno;
    if (path_is_dir(path)) return {};
    return fail(os_error_text(err));
  }
  // A parent is missing: make it first, then try again.
  const std::optional<std::string> parent = path_parent(path);
  if (!parent) return fail("failed to create whole tree");
  if (Status made = create_dir_all(*parent); !made) return made;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int err = errno;
  if (path_is_dir(path)) return {};  // made meanwhile by someone else
  return fail(os_error_text(err));
}

namespace {

// Reads `fd` to its end as UTF-8 text; more than `max_bytes` fails with `too_large`.
Result<std::string> read_text(const Fd& fd, std::size_t max_bytes, const std::string& too_large) {
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    // Checked before appending, so `text` never exceeds the limit and the subtraction cannot wrap.
    // With a limit of 20000, a first read of 16384 leaves 3616, and a second read of 4000 fails.
    if (static_cast<std::size_t>(n) > max_bytes - text.size()) return fail(too_large);
    text.append(buf, static_cast<std::size_t>(n));
  }
  // Checked on the whole text, because a character may be split between two reads.
  if (!is_valid_utf8(text)) return fail(std::string(kInvalidUtf8Text));
  return text;
}

}  // namespace

Result<std::string> read_file_to_string(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(os_error_text(errno));
  // `npos` is the largest size, so the limit is out of reach and its message goes unused.
  return read_text(fd, std::string::npos, "");
}

Result<std::string> read_regular_file_to_string(const std::string& path, std::size_t max_bytes) {
  // Checked before opening, so that no device is opened at all, and again on the descriptor, in
  // case the entry was replaced in between; O_NONBLOCK keeps that open from waiting for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return fail(os_error_text(errno));
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
  // Refuses early without reading; `read_text` still counts, since the file may grow after this
  // check.
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return fail(too_large);
  return read_text(fd, max_bytes, too_large);
}

// The lock lives as long as the returned `Fd`, so the caller must keep it for the whole protected
// step. The call blocks while another holder has the lock, and existing contents are left alone.
Result<Fd> lock_file_exclusive(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) return fail(os_error_text(errno));
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return fd;
}

// Both paths must be on the same file system, or the rename fails. Readers of `path` see either
// the old file or the complete new one. The descriptor is released into close so that its result
// can be checked and the destructor does not close it again.
Status write_file_replace(const std::string& path, const std::string& tmp_path, std::string_view contents) {
  Fd fd(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return os_failure();
  if (Status written = fd_write_all(fd.get(), contents); !written) return written;
  // A failing close can mean the data never reached the file; the old file is then kept.
  if (::close(fd.release()) != 0 && errno != EINTR) return os_failure();
  if (::rename(tmp_path.c_str(), path.c_str()) != 0) return os_failure();
  return {};
}

bool path_is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status fs_metadata(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return os_failure();
  return {};
}

// Any stat failure reads as absent, including a dangling link or a parent directory that may not
// be searched.
bool path_exists(const std::string& path) { return fs_metadata(path).has_value(); }

std::string path_join(std::string_view a, std::string_view b) {
  // An absolute `b` replaces `a` entirely. An empty `b` leaves a trailing slash: "x" and "" give
  // "x/".
  if (b.starts_with('/') || a.empty()) return std::string(b);
  std::string joined(a);
  if (!joined.ends_with('/')) joined += '/';
  joined += b;
  return joined;
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", "a" gives "" and "/" gives nothing.
std::optional<std::string> path_parent(std::string_view path) {
  std::string_view s = strip_trailing(path);
  if (s.empty() || s == "/") return std::nullopt;
  const std::size_t slash = s.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view head = s.substr(0, slash);
  if (head.empty()) return std::string("/");
  // Repeated separators go too: "a//b" leaves the head "a/", which becomes "a".
  head = strip_trailing(head);
  return std::string(head);
}

std::string path_file_name(std::string_view path) {
  std::string_view s = strip_trailing(path);
  if (s.empty() || s == "/" || s == ".") return {};
  const std::size_t slash = s.rfind('/');
  std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
  if (name == "..") return {};
  return std::string(name);
}

bool path_has_extension(std::string_view file_name) {
  if (file_name == "..") return false;
  const std::size_t dot = file_name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" has none, while "a." counts as
  // having an empty one.
  return dot != std::string_view::npos && dot > 0;
}

// Only the last extension is replaced: "/a/b.tar.gz" with "zip" gives "/a/b.tar.zip", and with an
// empty `ext` "/a/b.tar". A path without a file name comes back unchanged.
std::string path_with_extension(std::string_view path, std::string_view ext) {
  const std::string name = path_file_name(path);
  if (name.empty()) return std::string(path);
  std::string_view base = strip_trailing(path);
  // The name is the exact tail of the stripped path, so cutting its length leaves the directory
  // part with its slash.
  base.remove_suffix(name.size());
  std::string_view stem = name;
  if (path_has_extension(name)) stem = stem.substr(0, name.rfind('.'));
  std::string out(base);
  out += stem;
  if (!ext.empty()) {
    out += '.';
    out += ext;
  }
  return out;
}

std::string temp_dir() {
  std::optional<std::string> dir = env_var_os("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (dir && !dir->empty()) return *dir;
  return "/tmp";
}

Result<std::string> current_exe_path() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return fail(os_error_text(errno));
    // readlink cuts silently, so only a result shorter than the buffer is known to be whole;
    // exactly 256 bytes in the first buffer leads to a retry with 512.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);  // possibly cut: try again with more room
  }
}

}  // namespace platform
