#include "src/shell/downloads_folder.h"

#include "platform/base/env.h"
#include "platform/base/files.h"
#include "platform/base/user_dirs.h"

namespace brovanite {

std::string downloads_folder() {
  // The desktop's own download folder first, under whatever name the user's language gives it.
  if (std::optional<std::string> xdg = platform::user_download_dir(); xdg && platform::path_is_dir(*xdg)) {
    return *xdg;
  }
  if (std::optional<std::string> home = platform::env_var_os("HOME")) {
    std::string downloads = platform::path_join(*home, "Downloads");
    if (platform::path_is_dir(downloads)) return downloads;
  }
  return platform::temp_dir();
}

}  // namespace brovanite
