#include "src/shell/downloads_folder.h"

#include "platform/base/env.h"
#include "platform/base/files.h"

namespace brovanite {

std::string downloads_folder() {
  if (std::optional<std::string> home = platform::env_var_os("HOME")) {
    std::string downloads = platform::path_join(*home, "Downloads");
    if (platform::path_is_dir(downloads)) return downloads;
  }
  return platform::temp_dir();
}

}  // namespace brovanite
