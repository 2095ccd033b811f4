// Files and paths: an owning file descriptor, whole-file reading, the atomic replace of a file
// through a temporary file and rename(2), folder creation, and the path rules of this system
// (POSIX: "/" separates components, an absolute path starts with "/").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform {

/// Owns one file descriptor and closes it when destroyed. Movable, not copyable.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  /// Gives up ownership: the caller now closes the descriptor.
  int release() noexcept;
  /// Closes the descriptor held (if any) and holds `fd` instead.
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

/// Writes all of `data` to `fd` without buffering: interrupted writes are repeated, a write that
/// accepts no bytes is an error. A closed pipe gives "Broken pipe (os error 32)" (with SIGPIPE
/// ignored, see `ignore_sigpipe`).
Status fd_write_all(int fd, std::string_view data);

/// Creates `path` and every missing parent folder (mode 0777 minus the umask). An existing folder
/// is success; an empty path is success.
Status create_dir_all(const std::string& path);

/// The whole file as text. Fails on a missing file, a read error, or bytes that are not valid UTF-8
/// ("stream did not contain valid UTF-8").
Result<std::string> read_file_to_string(const std::string& path);

/// The whole file as text, read only when `path` names a regular file (symbolic links followed)
/// of at most `max_bytes`. A FIFO, a device or a folder fails at once, without waiting for a
/// writer or reading from the device; so does a larger file, also one that grows past the bound
/// while it is read. Otherwise as `read_file_to_string`.
Result<std::string> read_regular_file_to_string(const std::string& path, std::size_t max_bytes);

/// Takes an exclusive advisory lock (flock(2)) on the file at `path`, creating it (mode 0644 minus
/// the umask) when it is missing, and waits while another holder has it. The lock lasts as long
/// as the returned descriptor stays open, and ends with its process however that process ends.
Result<Fd> lock_file_exclusive(const std::string& path);

/// Replaces the file at `path` with `contents`: creates or empties `tmp_path` (mode 0644 minus the
/// umask), writes all of it, closes it, and renames it over `path`. On any failure `path` keeps its
/// previous content; a temporary file written so far stays. Nothing is flushed to the disk.
Status write_file_replace(const std::string& path, const std::string& tmp_path, std::string_view contents);

/// True when `path` names a folder (symbolic links followed).
bool path_is_dir(const std::string& path);
/// Whether the attributes of `path` can be read (any kind of entry; symbolic links followed): success
/// or the system's error.
Status fs_metadata(const std::string& path);
bool path_exists(const std::string& path);

/// `b` appended to `a` with one "/" between them; an absolute `b` replaces `a`, an empty `a` gives `b`.
std::string path_join(std::string_view a, std::string_view b);

/// The path without its last component ("a/b" gives "a", "b" gives "", "/b" gives "/"); nothing for
/// "/" and for an empty path. Trailing "/" and "." components are ignored ("a/b/" and "a/b/." give "a").
std::optional<std::string> path_parent(std::string_view path);

/// The last component of the path (trailing "/" and "." components ignored); empty for "/", "", "."
/// and a path ending in "..".
std::string path_file_name(std::string_view path);

/// Whether a file name has an extension: it has none when no "." follows its first character
/// (".bashrc" has none, "a.json" and ".a.b" have one); ".." has none.
bool path_has_extension(std::string_view file_name);

/// The path with the extension of its file name replaced by `ext` (added when it has none):
/// "d/windows.json" with "json.tmp" gives "d/windows.json.tmp". A path without file name is returned
/// unchanged.
std::string path_with_extension(std::string_view path, std::string_view ext);

/// The system's temporary folder: `TMPDIR` when set and not empty, else "/tmp".
std::string temp_dir();

/// The path of the running executable (/proc/self/exe).
Result<std::string> current_exe_path();

}  // namespace platform
