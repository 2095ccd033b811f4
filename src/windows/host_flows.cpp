/*
 * Carries out what the host asks, changing the registry first and the windows after it.
 * `reopen_windows` stores the host's address, without which `open_window` and `open_space_window`
 * refuse. Opening a space reserves a record before its window exists and takes it back if the
 * window fails. The message effects check their fields, change records under the lock, and save or
 * queue main-thread work once it is released.
 */
#include "src/windows/host_flows.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/base/text.h"
#include "platform/base/url.h"
#include "src/windows/creation.h"
#include "src/windows/focus.h"
#include "src/windows/geometry.h"
#include "src/windows/titles.h"

namespace brovanite {
namespace {

// Takes the registry's lock itself, so callers must not hold it.
void remove_records(Windows& registry, const std::string& label) {
  std::lock_guard lock(registry.mutex);
  remove_wins(registry.wins, label);
}

/// "w" and the first number from 2 up that no record's label uses. Labels of the rule have at most
/// four digits, so only the numbers up to one past the record count can be taken: one pass.
std::string first_free_label(const std::vector<Win>& records) {
  // Three records "main", "w2" and "w4" give six slots, of which 2 and 4 are taken, so the answer
  // is "w3". From slot 2 up there is one slot more than there are records, so the search below
  // ends inside the vector.
  std::vector<bool> taken(records.size() + 3, false);
  for (const Win& win : records) {
    std::string_view digits = std::string_view(win.label).substr(win.label.empty() ? 0 : 1);
    // At most nine digits are read, so the number cannot overflow even in 32 bits.
    if (win.label.empty() || win.label[0] != 'w' || digits.empty() || digits.size() > 9) continue;
    if (digits.size() > 1 && digits[0] == '0') continue;  // "w02" is not "w2"
    std::size_t n = 0;
    bool number = true;
    for (char c : digits) {
      number = number && c >= '0' && c <= '9';
      // A character that is no digit may wrap `n`, which is defined for unsigned values; `number`
      // is then false and `n` goes unused.
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (number && n < taken.size()) taken[n] = true;
  }
  std::size_t n = 2;
  while (taken[n]) ++n;
  return "w" + std::to_string(n);
}

}  // namespace

void reopen_windows(const platform::AppHandle& app, const std::string& host_address) {
  Windows& registry = state_windows(app);
  std::vector<Win> saved;
  {
    std::lock_guard lock(registry.mutex);
    registry.host_url = host_address;
    // The first record is left out because "main" already has its window, which is navigated below
    // and not opened again.
    if (registry.wins.size() > 1) saved.assign(registry.wins.begin() + 1, registry.wins.end());
  }
  if (auto main = platform::webview_window_by_label(app, "main")) {
    if (auto url = platform::url_parse(window_url(host_address, "main", std::nullopt))) {
      (void)platform::webview_navigate(*main, url->href());
    }
  }
  for (const Win& win : saved) {
    auto opened = open_window(app, win.label, win.space, win.bounds);
    // One failure does not stop the others, and dropping the record here keeps it out of the save
    // below.
    if (!opened) {
      std::string line = "window " + win.label + " did not reopen: " + opened.error().message + "\n";
      std::fputs(line.c_str(), stderr);
      remove_records(registry, win.label);
    }
  }
  refresh_titles(app);
  // The capture waits until the windows are open, so that the save holds the bounds they really
  // received; a window that cannot be measured keeps its saved ones.
  capture_bounds(app);
  save_windows(registry);
  if (auto main = platform::webview_window_by_label(app, "main")) (void)platform::window_set_focus(*main);
}

platform::Json open_space_window(const platform::AppHandle& app, const std::string& space,
                                 const std::string& from) {
  if (!is_space_id(space)) return platform::Json{{"error", "That is not a space."}};
  Windows& registry = state_windows(app);
  std::optional<std::string> existing;
  std::optional<Bounds> base;
  std::string label;
  {
    std::lock_guard lock(registry.mutex);
    for (const Win& win : registry.wins) {
      if (win.space == space) {
        existing = win.label;
        break;
      }
    }
    if (!existing) {
      // Until the reopening has stored the host's address (in the hold in which it copies the
      // records to reopen), a record appended here would be reopened by it as well.
      if (!registry.host_url) return platform::Json{{"error", kStillStartingText}};
      // This is the fallback for a requester that cannot be measured, for instance while
      // minimised: its saved bounds, or else those of the first record.
      if (const Win* requester = find_win(registry.wins, from)) base = requester->bounds;
      if (!base && !registry.wins.empty()) base = registry.wins.front().bounds;
      label = first_free_label(registry.wins);
      // Appended now, in the hold that chose the label, so that a concurrent request sees both the
      // label and the space as taken; its bounds are settled after the measurement below.
      registry.wins.push_back(Win{label, space, "", std::nullopt});
    }
  }
  if (existing) {
    (void)focus_window(app, *existing);
    return platform::Json{{"focused", *existing}};
  }

  std::optional<Bounds> bounds;
  // The live measurement wins over the saved bounds, and it is made without the lock because it
  // waits for the main thread.
  if (auto window = platform::webview_window_by_label(app, from)) bounds = window_bounds(*window);
  if (!bounds) bounds = base;
  // With no bounds from any source there is nothing to cascade, and `place_window` uses the
  // centred default.
  if (bounds) {
    // A requester at (100, 60) puts the new window at (128, 88) with the same width and height.
    bounds->x += kCascadeOffset;
    bounds->y += kCascadeOffset;
  }
  {
    std::lock_guard lock(registry.mutex);
    // The bounds are stored before the window exists, so they cannot overwrite what its first move
    // or resize event records. The lookup is repeated because the record may have gone meanwhile.
    if (Win* win = find_win(registry.wins, label)) win->bounds = bounds;
  }

  auto opened = open_window(app, label, space, bounds);
  if (!opened) {
    // Removing the reserved record frees both its label and its space for the next request.
    remove_records(registry, label);
    return platform::Json{{"error", opened.error().message}};
  }
  save_windows(registry);
  refresh_titles(app);
  (void)focus_window(app, label);
  return platform::Json{{"opened", label}};
}

std::vector<Space> parse_spaces(const platform::Json& spaces) {
  std::vector<Space> list;
  if (!spaces.is_array()) return list;
  for (const platform::Json& item : spaces) {
    // The limit counts the items kept, so invalid ones use up no place.
    if (list.size() >= kMaxSpaces) break;
    auto id = platform::json_string_at(item, "id");
    auto name = platform::json_string_at(item, "name");
    if (!id || !is_space_id(*id) || !name) continue;
    list.push_back(Space{*id, platform::utf8_prefix_chars(*name, kMaxSpaceNameChars)});
  }
  return list;
}

void apply_spaces(const platform::AppHandle& app, const platform::Json& message) {
  std::vector<Space> list;
  // A message without a "spaces" key leaves the list empty, and that empty list still replaces the
  // old one.
  if (message.is_object()) {
    if (auto it = message.find("spaces"); it != message.end()) list = parse_spaces(*it);
  }
  {
    Windows& registry = state_windows(app);
    std::lock_guard lock(registry.mutex);
    registry.space_list = clone_space_list(list);
  }
  (void)platform::send_to_event_loop(app, refresh_titles_task(app));
}

void apply_window_space(const platform::AppHandle& app, const platform::Json& message) {
  std::string label = platform::json_string_or(message, "window", "");
  std::string space = platform::json_string_or(message, "space", "");
  std::string name = platform::json_string_or(message, "name", "");
  // A missing name is accepted as empty text; only the label and the space have to pass their
  // rules.
  if (!is_window_label(label) || !is_space_id(space)) return;
  Windows& registry = state_windows(app);
  {
    std::lock_guard lock(registry.mutex);
    Win* record = find_win(registry.wins, label);
    if (!record) return;
    // A repeated message ends here, so it causes neither a save nor a title refresh.
    if (record->space == space && record->name == name) return;
    record->space = std::move(space);
    record->name = std::move(name);
  }
  save_windows(registry);
  (void)platform::send_to_event_loop(app, refresh_titles_task(app));
}

void apply_focus_window(const platform::AppHandle& app, const platform::Json& message) {
  // The label is looked up only when the task runs, so a window closed in the meantime falls back
  // to "main".
  std::string label = platform::json_string_or(message, "window", "");
  (void)platform::send_to_event_loop(app, [app, label] { focus_label_or_main(app, label); });
}

void apply_close_window(const platform::AppHandle& app, const platform::Json& message) {
  std::string label = platform::json_string_or(message, "window", "");
  if (label == "main" || !is_window_label(label)) return;
  // The record is not touched here: `on_close_requested` decides whether it is dropped or kept.
  if (auto window = platform::webview_window_by_label(app, label)) (void)platform::window_close(*window);
}

}  // namespace brovanite
