// Files for tests: a temporary folder that goes with its object, whole-file reads and writes, and
// a text cut into its lines. Header-only, so that test programs built without any of the project's
// libraries (the packaging kit is compiled straight into the programs that use it) can share it.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// A new empty folder "TAG-XXXXXX" under the system's temporary folder (TMPDIR when set and not
/// empty, else /tmp), removed with everything in it when the object goes. Throws when it cannot be
/// made.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "brovanite-test") {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/" + std::string(tag) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

/// The whole file; empty when it is missing or cannot be read (tests poll files that may not
/// exist yet).
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// Creates or empties the file and writes `bytes`; mode 0755 when `executable`. Throws when the
/// file cannot be written.
inline void write_file(const std::string& path, std::string_view bytes, bool executable = false) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  if (executable) ::chmod(path.c_str(), 0755);
}

/// The lines of `text`, without their "\n"; a last line without one counts too.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testing_support
