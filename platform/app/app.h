// The application framework the shell runs on: a builder with plugins and typed managed state,
// the application handle that every thread and task holds a clone of, run events, the main
// thread's task queue and queries, application events, exit and restart.
//
// One event loop runs on the main thread; every window operation runs there. A task or query
// handed over from the main thread itself runs at once, in place; from any other thread a task is
// queued and a query waits for the main thread's answer (an error once the loop has ended).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/app/context.h"
#include "platform/base/result.h"
#include "platform/base/task.h"

namespace platform {

class AppCore;
class Backend;
struct Window;

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  /// The exit code asked for (exit requested and exit); none when the framework asked by itself
  /// because the last window was gone.
  std::optional<int> code;
};

/// The framework's handle to the running application. Cheap to copy; a copy is a clone.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  AppCore& core() const { return *core_; }
  bool valid() const { return core_ != nullptr; }

 private:
  friend class WeakAppHandle;
  std::shared_ptr<AppCore> core_;
};

/// A handle that does not keep the application alive, for a thread owned by a record that the
/// application itself holds.
class WeakAppHandle {
 public:
  explicit WeakAppHandle(const AppHandle& app) : core_(app.core_) {}
  /// The application while it exists; an invalid handle once it is gone.
  AppHandle lock() const { return AppHandle(core_.lock()); }

 private:
  std::weak_ptr<AppCore> core_;
};

inline AppHandle clone_app_handle(const AppHandle& app) { return app; }

using SetupFn = std::function<Status(const AppHandle&)>;
using RunEventFn = std::function<void(const AppHandle&, const RunEvent&)>;

/// A plugin: a name, an optional set-up (run on ready, before the program's set-up step... see
/// `AppBuilder`), and an optional run-event hook that sees every run event before the program.
struct Plugin {
  std::string name;
  SetupFn setup;
  RunEventFn on_event;
};

enum class PermissionKind { Microphone, Camera, MicrophoneAndCamera, Geolocation, Notifications, Other };
enum class PermissionDecision { Allow, Deny, Default };
using PermissionHandler = std::function<PermissionDecision(const Window&, PermissionKind)>;
/// Runs a command a page invoked through the page bridge (the command authority), or refuses it.
using PageCallHandler = std::function<Result<Json>(const AppHandle&, const PageCall&)>;

// ---- typed managed state ----------------------------------------------------------------------

namespace detail {
void manage_erased(AppCore& core, std::type_index type, std::shared_ptr<void> record);
std::shared_ptr<void> lookup_erased(AppCore& core, std::type_index type);
}  // namespace detail

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;

  /// Appends a plugin; a repeated name is fatal.
  void add_plugin(Plugin plugin);
  /// Registers a managed record, keyed by its type; a second record of one type is fatal.
  template <class T>
  void manage(T record) {
    manage_shared(std::make_shared<T>(std::move(record)));
  }
  template <class T>
  void manage_shared(std::shared_ptr<T> record) {
    detail::manage_erased(*core_, std::type_index(typeid(T)), std::move(record));
  }
  /// The program's set-up step: run once on ready, after the plugins' own set-ups.
  void set_setup(SetupFn setup);
  void set_permission_handler(PermissionHandler handler);
  /// What runs the commands of the application's pages; without one, every page call is refused.
  void set_page_call_handler(PageCallHandler handler);

  /// The handle of the application being built (records registered so far are reachable).
  AppHandle handle() const;

 private:
  friend Result<class App> build_app_with(AppBuilder builder, AppContext context,
                                          std::shared_ptr<Backend> backend);
  std::shared_ptr<AppCore> core_;
};

template <class T>
void manage_state(const AppHandle& app, T record) {
  detail::manage_erased(app.core(), std::type_index(typeid(T)), std::make_shared<T>(std::move(record)));
}
template <class T>
void manage_state_shared(const AppHandle& app, std::shared_ptr<T> record) {
  detail::manage_erased(app.core(), std::type_index(typeid(T)), std::move(record));
}
/// The managed record of type T; fatal when none is registered.
template <class T>
T& app_state(const AppHandle& app) {
  auto p = detail::lookup_erased(app.core(), std::type_index(typeid(T)));
  if (!p) fatal(std::string("state not managed for type ") + typeid(T).name());
  return *static_cast<T*>(p.get());
}
/// The managed record of type T as a shared reference, or null when none is registered.
template <class T>
std::shared_ptr<T> try_app_state(const AppHandle& app) {
  return std::static_pointer_cast<T>(detail::lookup_erased(app.core(), std::type_index(typeid(T))));
}

// ---- the application ----------------------------------------------------------------------------

class App {
 public:
  App(App&&) noexcept = default;
  AppHandle handle() const { return AppHandle(core_); }

  /// Runs the event loop on the calling (main) thread and ends the process with the loop's exit
  /// code; restarts the executable when the restart flag is set.
  [[noreturn]] void run(RunEventFn on_run_event);
  /// The same loop, but returns the exit code instead of ending the process (tests).
  int run_returning(RunEventFn on_run_event);

 private:
  friend Result<App> build_app_with(AppBuilder builder, AppContext context, std::shared_ptr<Backend> backend);
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<AppCore> core_;
};

/// Builds the application on a given backend.
Result<App> build_app_with(AppBuilder builder, AppContext context, std::shared_ptr<Backend> backend);

std::shared_ptr<Backend> make_default_backend();
/// Builds the application on the backend linked into this executable (headless or GTK). Inline, so
/// that the executable, not the core library, names the backend it links.
inline Result<App> build_app(AppBuilder builder, AppContext context) {
  return build_app_with(std::move(builder), std::move(context), make_default_backend());
}

const AppContext& app_context(const AppHandle& app);
Backend& app_backend(const AppHandle& app);

// ---- main thread ----------------------------------------------------------------------------------

bool on_main_thread(const AppHandle& app);

/// Runs `task` on the main thread: in place when called there, else queued. Fails once the loop
/// has ended.
Status send_to_event_loop(const AppHandle& app, Task task);
/// Always queues, also from the main thread.
Status post_later(const AppHandle& app, Task task);

namespace detail {
/// Runs `fn` on the main thread and waits: in place on the main thread; from another thread the
/// caller blocks until the main thread has run it. Fails when the loop has ended or ends first.
Status run_and_wait(const AppHandle& app, std::function<void()> fn);
}  // namespace detail

/// A query answered by the main thread.
template <class T>
Result<T> main_thread_query(const AppHandle& app, std::function<Result<T>()> fn) {
  std::optional<Result<T>> answer;
  auto st = detail::run_and_wait(app, [&] { answer.emplace(fn()); });
  if (!st) return std::unexpected(st.error());
  return std::move(*answer);
}

// ---- application events -------------------------------------------------------------------------

using EventListener = std::function<void(const std::string& payload)>;
/// Listens for an application event by name; listeners run on the main thread. Returns an id.
std::uint64_t listen_event(const AppHandle& app, std::string name, EventListener listener);
/// Emits an event: every listener of `name` runs on the main thread (in place when called there).
void emit_event(const AppHandle& app, std::string_view name, std::string payload);

// ---- exit and restart ----------------------------------------------------------------------------

/// Asks the event loop to exit with `code`: exit requested, then exit, then the process ends.
/// Answers false when the loop has already ended (or is ending).
bool request_exit(const AppHandle& app, int code);
inline void app_exit(const AppHandle& app, int code) { (void)request_exit(app, code); }
/// After the exit event, start the executable again with the launch arguments.
void set_restart_flag(const AppHandle& app);
/// The framework's clean-up for an exit that does not pass through the loop.
void cleanup_before_exit(const AppHandle& app);

/// Records the process's arguments (program path first); the process entry calls it first.
void record_launch_args(int argc, char** argv);
const std::vector<std::string>& launch_args();
/// The program file the restart starts instead of the executable recorded at start (an app image
/// started from a mount of itself restarts from its replaced image file).
void set_restart_program(std::string path);
/// Replaces this process with the program started again with `args` (program path first): the
/// executable recorded at start, or the file set above.
[[noreturn]] void restart_process(const std::vector<std::string>& args);

}  // namespace platform
