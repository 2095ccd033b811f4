// The window registry: the shell's one record of its windows (label, space, name and last known
// geometry of each), the label that last had the focus, the spaces the host announced, the host's
// address once known and the exiting flag. One record per application, shared by every thread
// through the application handle, every field behind one mutex.
//
// Also the two text rules that everything taking a label or a space identifier from outside
// applies, and the two saves, the only way the registry reaches windows.json.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"

namespace brovanite {

/// A window's outer position (x, y) and inner size (w, h) in logical pixels.
struct Bounds {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const Bounds&) const = default;
};

/// One saved window record; the field order is also the key order of windows.json.
struct Win {
  std::string label;
  std::string space;  // may be empty (the main window before the host gives it one)
  std::string name;   // the window's own part of its title; may be empty
  std::optional<Bounds> bounds;
  bool operator==(const Win&) const = default;
};

/// One space the host announced; used only for titles.
struct Space {
  std::string id;
  std::string name;  // at most 80 characters
  bool operator==(const Space&) const = default;
};

/// The registry. Lock `mutex` for every access. std::mutex has no poisoned state, and holders use
/// std::lock_guard, so a holder that ends by an exception still releases it and leaves the record
/// usable as it was.
///
/// Invariants of `wins`: never empty; the first record is "main" and no other is; labels unique.
/// A thread other than the main thread never holds the lock while it waits for the main thread.
struct Windows {
  std::string path;  // windows.json; never changes
  std::vector<Win> wins;
  std::string last_focused = "main";
  std::vector<Space> space_list;
  std::optional<std::string> host_url;  // the host's address exactly as announced
  bool exiting = false;                 // set once by save_windows_for_exit, never cleared
  std::mutex mutex;
};

/// A registry with the starting values: the given path and records, the rest at their defaults.
std::shared_ptr<Windows> make_windows(std::string path, std::vector<Win> wins);

/// The application's registry (fatal when it was never registered).
Windows& state_windows(const platform::AppHandle& app);

/// "main", or "w" followed by 1 to 4 ASCII digits.
bool is_window_label(std::string_view text);
/// 1 to 80 bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_space_id(std::string_view text);

/// Writes windows.json from the registry's records, holding the lock for the whole write so the
/// file always shows one consistent state. Never fails; write errors are dropped.
void save_windows(Windows& registry);
/// Sets `exiting`, then saves as `save_windows` does, in one hold of the lock.
void save_windows_for_exit(Windows& registry);

/// The first record labelled `label`, or null. The caller holds the registry's lock.
Win* find_win(std::vector<Win>& records, std::string_view label);
const Win* find_win(const std::vector<Win>& records, std::string_view label);
/// Removes every record labelled `label`; the others keep their order. The caller holds the lock.
void remove_wins(std::vector<Win>& records, std::string_view label);

std::vector<Win> clone_wins(const std::vector<Win>& records);
std::vector<Space> clone_space_list(const std::vector<Space>& spaces);

}  // namespace brovanite
