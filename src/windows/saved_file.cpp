#include "src/windows/saved_file.h"

#include <algorithm>

#include "platform/base/env.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "src/windows/saved_reader.h"
#include "src/windows/saved_text.h"

namespace brovanite {

std::string data_folder() {
  if (auto dir = platform::env_var_os("BROVANITE_DATA_DIR"); dir && !dir->empty()) return *dir;
  std::string base;
  if (auto home = platform::env_var_os("HOME")) {
    base = *home;
  } else if (auto profile = platform::env_var_os("USERPROFILE")) {
    base = *profile;
  } else {
    base = platform::temp_dir();
  }
  return platform::path_join(platform::path_join(base, ".dunmoral"), "brovanite");
}

std::vector<Win> restore_wins(const std::vector<Win>& records) {
  std::vector<Win> kept;
  const Win* main = find_win(records, "main");
  kept.push_back(main ? *main : Win{"main", "", "", std::nullopt});
  for (const Win& win : records) {
    if (win.label == "main") continue;
    if (!is_window_label(win.label)) continue;
    if (!is_space_id(win.space)) continue;
    if (kept.size() >= kMaxRestoredWindows) continue;
    if (find_win(kept, win.label)) continue;
    bool taken = std::any_of(kept.begin(), kept.end(), [&](const Win& k) { return k.space == win.space; });
    if (taken) continue;
    kept.push_back(win);
  }
  return kept;
}

std::vector<Win> parse_saved(std::string_view text) {
  std::vector<Win> records;
  if (platform::is_valid_utf8(text)) {
    auto saved = read_saved(text);
    if (saved && saved->v == 1) records = std::move(saved->windows);
  }
  return restore_wins(records);
}

std::vector<Win> load_saved(const std::string& path) {
  // Anything but a regular file of sensible size counts as unreadable: a FIFO would hold the
  // start until someone writes to it, and a device could be read without end.
  auto text = platform::read_regular_file_to_string(path, kMaxSavedFileBytes);
  if (!text) return restore_wins({});
  return parse_saved(*text);
}

std::string saved_temp_path(const std::string& path) {
  return platform::path_with_extension(path, "json.tmp");
}

std::string saved_lock_path(const std::string& path) {
  return platform::path_with_extension(path, "json.lock");
}

void write_saved(const std::string& path, const std::vector<Win>& records) {
  // The whole text exists before any file is touched, so the temporary file is written in one pass.
  std::string text = saved_text(clone_wins(records));
  if (auto parent = platform::path_parent(path); parent && !parent->empty()) {
    (void)platform::create_dir_all(*parent);
  }
  // The registry's lock keeps this process's saves apart; the lock file keeps apart those of
  // another shell on the same data folder, which share the one temporary file. Without the lock
  // the save is dropped rather than risk renaming another writer's half-written file.
  auto lock = platform::lock_file_exclusive(saved_lock_path(path));
  if (!lock) return;
  (void)platform::write_file_replace(path, saved_temp_path(path), text);
}

}  // namespace brovanite
