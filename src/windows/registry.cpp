/*
 * Creates the window registry and supplies the checks, lookups and saves that work on it. The two
 * saves lock the mutex themselves, and it is not recursive, so a caller must not already hold it.
 * The lookup, removal and copy helpers take a bare vector and do no locking.
 */
#include "src/windows/registry.h"

#include <algorithm>
#include <utility>

#include "src/windows/saved_file.h"

namespace brovanite {

std::shared_ptr<Windows> make_windows(std::string path, std::vector<Win> wins) {
  auto registry = std::make_shared<Windows>();
  registry->path = std::move(path);
  registry->wins = std::move(wins);
  return registry;
}

Windows& state_windows(const platform::AppHandle& app) { return platform::app_state<Windows>(app); }

static bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_window_label(std::string_view text) {
  if (text == "main") return true;
  // "w" plus one to four digits. Leading zeros count, so "w7" and "w0007" both pass and are
  // different labels.
  if (text.size() < 2 || text.size() > 5) return false;
  if (text[0] != 'w') return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

bool is_space_id(std::string_view text) {
  if (text.empty() || text.size() > 80) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void save_windows(Windows& registry) {
  std::lock_guard lock(registry.mutex);
  write_saved(registry.path, registry.wins);
}

void save_windows_for_exit(Windows& registry) {
  std::lock_guard lock(registry.mutex);
  // Set before the write under the same lock, so no other thread can get in between the flag and
  // this save.
  registry.exiting = true;
  write_saved(registry.path, registry.wins);
}

Win* find_win(std::vector<Win>& records, std::string_view label) {
  auto it = std::find_if(records.begin(), records.end(), [&](const Win& win) { return win.label == label; });
  // The pointer leads into the vector itself, so adding or removing records can leave it dangling.
  return it == records.end() ? nullptr : &*it;
}

const Win* find_win(const std::vector<Win>& records, std::string_view label) {
  // The cast only selects the other overload, which reads the records without changing them; the
  // result is const again on return.
  return find_win(const_cast<std::vector<Win>&>(records), label);
}

void remove_wins(std::vector<Win>& records, std::string_view label) {
  std::erase_if(records, [&](const Win& win) { return win.label == label; });
}

std::vector<Win> clone_wins(const std::vector<Win>& records) { return records; }

std::vector<Space> clone_space_list(const std::vector<Space>& spaces) { return spaces; }

}  // namespace brovanite
