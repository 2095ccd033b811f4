/*
 * Reads a user-dirs.dirs file line by line and turns a matching line into a path. The public
 * reader picks the config folder, loads the text and passes it with the home folder to the parser,
 * which tries each line in turn and lets a later match replace an earlier one.
 */
#include "platform/base/user_dirs.h"

#include "platform/base/env.h"
#include "platform/base/files.h"

namespace platform {

namespace {

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Moves `text` past `prefix` only on a match, so calls chained with || consume a line piece by
// piece.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// One line: XDG_<key>_DIR = "value", the value either "$HOME" with an optional "/rest" or an
// absolute path; anything else on the line makes it no record.
std::optional<std::string> parse_line(std::string_view line, std::string_view key,
                                      std::optional<std::string_view> home) {
  skip_blanks(line);
  if (!take(line, "XDG_") || !take(line, key) || !take(line, "_DIR")) return std::nullopt;
  skip_blanks(line);
  if (!take(line, "=")) return std::nullopt;
  skip_blanks(line);
  if (!take(line, "\"")) return std::nullopt;
  bool relative = take(line, "$HOME");
  if (relative) {
    if (!home) return std::nullopt;
    // After "$HOME" comes a slash or the closing quote, so "$HOMEX/a" is no record.
    if (!take(line, "/") && !line.starts_with("\"")) return std::nullopt;
  } else if (!line.starts_with("/")) {
    return std::nullopt;
  }
  size_t end = line.rfind('"');
  if (end == std::string_view::npos) return std::nullopt;
  line = line.substr(0, end);

  std::string path = relative ? std::string(*home) : std::string();
  // With home "/home/u", "$HOME/Music" gives "/home/u/Music", while "$HOME" and "$HOME/" both give
  // "/home/u".
  if (relative && !line.empty()) path += "/";
  for (size_t i = 0; i < line.size(); ++i) {
    // The character after a backslash is taken as it stands; a backslash that ends the value is
    // kept.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    path += line[i];
  }
  // The size test keeps the root folder "/" whole.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> parse_user_dir(std::string_view contents, std::string_view key,
                                          std::optional<std::string_view> home) {
  std::optional<std::string> found;
  while (!contents.empty()) {
    size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // npos + 1 would wrap to 0 and read an unterminated last line forever.
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    if (auto path = parse_line(line, key, home)) found = std::move(path);
  }
  return found;
}

std::optional<std::string> user_download_dir() {
  std::optional<std::string> home = env_var_os("HOME");
  std::optional<std::string> config = env_var_os("XDG_CONFIG_HOME");
  std::string folder;
  if (config && !config->empty()) {
    folder = *config;
  } else if (home && !home->empty()) {
    folder = path_join(*home, ".config");
  } else {
    return std::nullopt;
  }
  auto contents = read_file_to_string(path_join(folder, "user-dirs.dirs"));
  if (!contents) return std::nullopt;
  std::optional<std::string_view> home_folder;
  // An empty HOME counts as unset; otherwise "$HOME/x" would become "/x".
  if (home && !home->empty()) home_folder = *home;
  return parse_user_dir(*contents, "DOWNLOAD", home_folder);
}

}  // namespace platform
