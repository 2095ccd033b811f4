/*
 * Works on paths as plain text: last_component cuts off the directories, and both join_folder and
 * with_extension_if_none judge a name by what it leaves.
 */
#include "src/shell/target_paths.h"

#include "platform/base/env.h"
#include "platform/base/files.h"

namespace brovanite {

std::optional<std::string> env_text(const char* name) {
  platform::Result<std::optional<std::string>> value = platform::env_var(name);
  if (!value) return std::nullopt;
  return *value;
}

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_folder(std::string_view folder, std::string_view name, std::string_view fallback) {
  std::string_view file = last_component(name);
  // "a/b.html" is reduced to "b.html", whereas "a/" leaves an empty part.
  if (file.empty() || file == "." || file == "..") file = fallback;
  return platform::path_join(folder, file);
}

std::string with_extension_if_none(std::string path, std::string_view ext) {
  // In "/v1.2/page" the dot belongs to the folder, so the extension is still added.
  if (!platform::path_has_extension(last_component(path))) {
    path += '.';
    path += ext;
  }
  return path;
}

}  // namespace brovanite
