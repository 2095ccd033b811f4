// The framework core behind `AppHandle`: plugins, managed records, the window table, application
// events and the exit path. It is the `BackendSink` of the linked backend. Private to platform/app:
// the layers above reach the window table through window_table.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>

#include "platform/app/app.h"
#include "platform/app/backend.h"
#include "platform/app/window_table.h"

namespace platform {

/// One waiter of a main-thread query; failed in bulk when the loop ends first.
struct MainThreadWait {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
};

/// Hashes labels so that a `std::string_view` finds a `std::string` key without a copy.
struct LabelHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view label) const { return std::hash<std::string_view>{}(label); }
};

class AppCore final : public BackendSink, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore();

  // Assembly (before the loop runs).
  std::vector<Plugin> plugins;
  SetupFn setup;
  PermissionHandler permission_handler;
  PageCallHandler page_call_handler;
  std::optional<AppContext> context;
  std::shared_ptr<Backend> backend;
  RunEventFn on_run_event;

  std::mutex state_mu;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  // The thread that runs (or will run) the event loop.
  std::atomic<std::thread::id> main_id;
  std::atomic<bool> loop_ended{false};
  std::mutex waits_mu;
  std::set<std::shared_ptr<MainThreadWait>> waits;

  // Windows, in order of creation (ids grow), and their ids by label, so that finding a window by
  // its label costs the same with a thousand windows as with one. Both change together, under
  // `windows_mu`, through `add_window` and `drop_window`.
  std::mutex windows_mu;
  std::map<std::uint64_t, WindowEntry> windows;
  std::unordered_map<std::string, std::uint64_t, LabelHash, std::equal_to<>> window_ids;
  std::uint64_t next_window_id = 1;

  std::mutex events_mu;
  std::multimap<std::string, std::pair<std::uint64_t, EventListener>, std::less<>> listeners;
  std::uint64_t next_listener_id = 1;

  // Exit path (main thread only).
  bool exit_started = false;
  std::atomic<bool> restart{false};
  int exit_code = 0;

  AppHandle handle() { return AppHandle(shared_from_this()); }

  /// Runs the loop to its end and answers the exit code.
  int run_loop(RunEventFn handler);
  void begin_exit(std::optional<int> code);
  void dispatch(const RunEvent& event);
  void fail_waits();

  std::optional<WindowEntry> entry(std::uint64_t id);
  /// With `windows_mu` held: adds the entry under a fresh id, or fails when its label is taken.
  Result<std::uint64_t> add_window(WindowEntry entry);
  /// With `windows_mu` held: removes the window's entry, when it is there.
  void drop_window(std::uint64_t id);

  // BackendSink
  void window_event(std::uint64_t id, WindowEvent event) override;
  bool close_requested(std::uint64_t id) override;
  void page_load(std::uint64_t id, PageLoadEvent event) override;
  NewWindowResponse new_window_requested(std::uint64_t id, const std::string& url) override;
  PermissionDecision permission_requested(std::uint64_t id, PermissionKind kind) override;
  PageResponse serve_page(const std::string& path) override;
  Result<Json> invoke(const PageCall& call) override;
  void exit_requested_by_system() override;
};

}  // namespace platform
