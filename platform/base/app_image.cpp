/*
 * Accepts $APPIMAGE for a program by file identity first, then by resolved location inside
 * $APPDIR; a check that cannot be completed counts as no match.
 */
#include "platform/base/app_image.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "platform/base/env.h"

namespace platform {
namespace {

std::optional<std::string> canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

// Device and inode together identify a file, so links to the image match too.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::optional<std::string> own_app_image(std::string_view exe) {
  const auto image = env_var_os("APPIMAGE");
  if (!image || !image->starts_with('/')) return std::nullopt;
  struct stat st {};
  if (::stat(image->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string program(exe);
  if (same_file(*image, program)) return image;
  const auto dir = env_var_os("APPDIR");
  if (!dir || !dir->starts_with('/')) return std::nullopt;
  const auto mount = canonical(*dir);
  const auto inside = canonical(program);
  if (!mount || !inside || *mount == "/") return std::nullopt;
  // The slash test keeps siblings out: with the mount /tmp/app, /tmp/app/bin/x passes but
  // /tmp/app2/x does not. The size test comes first so that the index is valid.
  if (inside->size() > mount->size() && inside->starts_with(*mount) && (*inside)[mount->size()] == '/')
    return image;
  return std::nullopt;
}

}  // namespace platform
