// The headless windows: one `WindowRecord` per window, keyed by the core's id, behind one lock so
// that the test API may take snapshots from any thread while the loop changes them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.h"
#include "platform/headless/headless.h"

namespace platform::headless {

/// The record of a window created from `desc`: its page's URL (an application page under
/// `app_origin`), a given position or else centred on the first monitor, and the scale of the
/// monitor under its top-left corner.
WindowRecord new_window_record(std::uint64_t id, const WindowDesc& desc, const std::string& app_origin,
                               const std::vector<Monitor>& monitors);

class WindowRecords {
 public:
  void add(WindowRecord record);
  /// Removes the record and answers its label; nothing when there is none.
  std::optional<std::string> remove(std::uint64_t id);
  bool has(std::uint64_t id);
  std::optional<std::uint64_t> id_of(const std::string& label);

  /// `f(record)` under the lock; an error when the window is gone.
  template <class F>
  auto read(std::uint64_t id, F f) -> Result<decltype(f(std::declval<WindowRecord&>()))> {
    std::lock_guard lock(mu_);
    auto it = records_.find(id);
    if (it == records_.end()) return fail("the window is gone");
    return f(it->second);
  }
  /// Changes the record under the lock; answers false when the window is gone.
  template <class F>
  bool modify(std::uint64_t id, F f) {
    std::lock_guard lock(mu_);
    auto it = records_.find(id);
    if (it == records_.end()) return false;
    f(it->second);
    return true;
  }

  /// Focus moves like a window system's: gaining it takes it from every other window. Answers the
  /// changes (window, gained) in the order a window system reports them: losses first.
  std::vector<std::pair<std::uint64_t, bool>> set_focus(std::uint64_t id, bool focused);
  void hide_all();

  std::vector<WindowRecord> all();
  std::optional<WindowRecord> by_label(const std::string& label);

 private:
  std::mutex mu_;
  std::map<std::uint64_t, WindowRecord> records_;
};

}  // namespace platform::headless
