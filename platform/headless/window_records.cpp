/*
 * Builds a window's starting record from its description and keeps the records in a map ordered by
 * id. Label lookups scan that map, so when two windows share a label the lower id wins. Each
 * method here takes the lock itself and returns copies, so a caller holds no reference into the
 * map afterwards.
 */
#include "platform/headless/window_records.h"

#include <algorithm>

namespace platform::headless {
namespace {

// Right and bottom edges are exclusive: with 1920-wide monitors at x 0 and x 1920, a corner at x
// 1920 belongs to the second. A point on no monitor takes the first one's scale.
double scale_at(const std::vector<Monitor>& monitors, double x, double y) {
  for (const auto& m : monitors) {
    if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) return m.scale;
  }
  return monitors.empty() ? 1.0 : monitors[0].scale;
}

}  // namespace

WindowRecord new_window_record(std::uint64_t id, const WindowDesc& desc, const std::string& app_origin,
                               const std::vector<Monitor>& monitors) {
  WindowRecord r;
  r.id = id;
  r.label = desc.label;
  r.url = desc.page.kind == WindowPage::Kind::App ? app_origin + "/" + desc.page.value : desc.page.value;
  r.title = desc.title;
  r.visible = desc.visible;
  r.centred = desc.centred;
  if (desc.inner_size) {
    r.w = desc.inner_size->width;
    r.h = desc.inner_size->height;
  }
  if (desc.min_inner_size) {
    r.min_w = desc.min_inner_size->width;
    r.min_h = desc.min_inner_size->height;
  }
  const Monitor primary = monitors.empty() ? Monitor{0, 0, 1920, 1080, 1} : monitors[0];
  if (desc.position && !desc.centred) {
    r.x = desc.position->x;
    r.y = desc.position->y;
  } else {
    // An 800 by 600 window on a 1920 by 1080 monitor at 0, 0 lands at 560, 240.
    r.x = primary.x + (primary.width - r.w) / 2;
    r.y = primary.y + (primary.height - r.h) / 2;
  }
  r.scale = scale_at(monitors, r.x, r.y);
  return r;
}

void WindowRecords::add(WindowRecord record) {
  std::lock_guard lock(mu_);
  std::uint64_t id = record.id;
  records_[id] = std::move(record);
}

std::optional<std::string> WindowRecords::remove(std::uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = records_.find(id);
  if (it == records_.end()) return std::nullopt;
  std::string label = std::move(it->second.label);
  records_.erase(it);
  return label;
}

bool WindowRecords::has(std::uint64_t id) {
  std::lock_guard lock(mu_);
  return records_.count(id) != 0;
}

std::optional<std::uint64_t> WindowRecords::id_of(const std::string& label) {
  std::lock_guard lock(mu_);
  for (const auto& [id, r] : records_) {
    if (r.label == label) return id;
  }
  return std::nullopt;
}

std::vector<std::pair<std::uint64_t, bool>> WindowRecords::set_focus(std::uint64_t id, bool focused) {
  std::vector<std::pair<std::uint64_t, bool>> changes;
  {
    std::lock_guard lock(mu_);
    for (auto& [wid, r] : records_) {
      // A loss touches only window `id`; a gain also clears the others, even when `id` has no
      // record. If 1 is focused and 2 gains focus, the changes are (1, false) and (2, true);
      // repeating the call gives none.
      bool want = wid == id ? focused : (focused ? false : r.focused);
      if (r.focused != want) {
        r.focused = want;
        changes.emplace_back(wid, want);
      }
    }
  }
  // The loop visits ids in ascending order, so when window 1 takes focus from window 2 the gain
  // would otherwise come first.
  std::stable_partition(changes.begin(), changes.end(), [](const auto& c) { return !c.second; });
  return changes;
}

void WindowRecords::hide_all() {
  std::lock_guard lock(mu_);
  for (auto& [_, r] : records_) r.visible = false;
}

std::vector<WindowRecord> WindowRecords::all() {
  std::lock_guard lock(mu_);
  std::vector<WindowRecord> out;
  for (const auto& [_, r] : records_) out.push_back(r);
  return out;
}

std::optional<WindowRecord> WindowRecords::by_label(const std::string& label) {
  std::lock_guard lock(mu_);
  for (const auto& [_, r] : records_) {
    if (r.label == label) return r;
  }
  return std::nullopt;
}

}  // namespace platform::headless
