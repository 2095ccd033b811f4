/*
 * Carries one application from build to exit around a shared core that the builder, the app and
 * every handle point to. Building fills in context and backend and sets up the plugins; the run
 * loop then blocks in the backend, which calls back into the core with window, page and permission
 * requests. Other threads reach the main thread through the backend's queue, either posting a task
 * or blocking on a wait record. Separate mutexes guard managed state, windows, listeners and
 * waits, and window handlers and listeners are called with none of them held. When the loop ends,
 * pending waits fail and the tables are emptied.
 */
#include "platform/app/app.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/app/app_core.h"
#include "platform/base/url.h"
#include "platform/web/page_protocol.h"

namespace platform {

// The building thread counts as the main one until run_loop stores its own, so plugin set-ups that
// query the main thread run in place instead of waiting for a loop that has not started.
AppCore::AppCore() { main_id.store(std::this_thread::get_id()); }

// ---- managed state --------------------------------------------------------------------------------

namespace detail {

void manage_erased(AppCore& core, std::type_index type, std::shared_ptr<void> record) {
  std::lock_guard lock(core.state_mu);
  // emplace never replaces: a second record of the same type leaves the first in place and reports
  // false, which is how the duplicate is noticed.
  if (!core.states.emplace(type, std::move(record)).second) {
    fatal(std::string("state for type '") + type.name() + "' is already being managed");
  }
}

// The mutex covers only the map lookup. The returned pointer shares ownership, but access to the
// record itself is not serialized here.
std::shared_ptr<void> lookup_erased(AppCore& core, std::type_index type) {
  std::lock_guard lock(core.state_mu);
  auto it = core.states.find(type);
  return it == core.states.end() ? nullptr : it->second;
}

}  // namespace detail

// ---- builder ----------------------------------------------------------------------------------------

AppBuilder::AppBuilder() : core_(std::make_shared<AppCore>()) {}
AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;

void AppBuilder::add_plugin(Plugin plugin) {
  if (plugin.name == "core") fatal("plugin name 'core' is reserved");
  for (const auto& p : core_->plugins) {
    if (p.name == plugin.name) fatal("plugin '" + plugin.name + "' was registered twice");
  }
  core_->plugins.push_back(std::move(plugin));
}

void AppBuilder::set_setup(SetupFn setup) { core_->setup = std::move(setup); }

void AppBuilder::set_permission_handler(PermissionHandler handler) {
  core_->permission_handler = std::move(handler);
}

void AppBuilder::set_page_call_handler(PageCallHandler handler) {
  core_->page_call_handler = std::move(handler);
}

AppHandle AppBuilder::handle() const { return AppHandle(core_); }

Result<App> build_app_with(AppBuilder builder, AppContext context, std::shared_ptr<Backend> backend) {
  if (!backend) return fail("no backend to run the application on");
  auto core = builder.core_;
  // Context and backend must be in place before any plugin set-up runs, since app_context and
  // app_backend dereference them without a check.
  core->context.emplace(std::move(context));
  core->backend = std::move(backend);
  core->backend->set_identity(AppIdentity{core->context->package.package_name,
                                          core->context->package.product_name,
                                          core->context->config.app_identifier});
  core->backend->attach(core.get());
  // Plugins set themselves up as the application is built, in registration order; a second launch
  // hands over and ends here, before any window exists.
  AppHandle handle(core);
  for (auto& plugin : core->plugins) {
    if (!plugin.setup) continue;
    if (auto st = plugin.setup(handle); !st) {
      return fail("plugin " + plugin.name + " failed to set up: " + st.error().message);
    }
  }
  return App(core);
}

const AppContext& app_context(const AppHandle& app) { return *app.core().context; }

Backend& app_backend(const AppHandle& app) { return *app.core().backend; }

// ---- running ----------------------------------------------------------------------------------------

void AppCore::dispatch(const RunEvent& event) {
  AppHandle h = handle();
  for (auto& plugin : plugins) {
    if (plugin.on_event) plugin.on_event(h, event);
  }
  if (on_run_event) on_run_event(h, event);
}

int AppCore::run_loop(RunEventFn handler) {
  on_run_event = std::move(handler);
  main_id.store(std::this_thread::get_id());
  backend->run([this] {
    AppHandle h = handle();
    if (setup) {
      if (auto st = setup(h); !st) {
        fatal("error while running setup hook: " + st.error().message);
      }
    }
    dispatch(RunEvent{RunEventKind::Ready, std::nullopt});
  });
  // The flag goes up before the waits are failed. run_and_wait checks it under waits_mu before
  // inserting, so a late caller either sees the flag or is already in the set that fail_waits
  // walks; in the other order it could block forever.
  loop_ended.store(true);
  fail_waits();
  // The resource tables go with the loop: window handlers and listeners hold clones of the handle.
  std::map<std::uint64_t, WindowEntry> windows_gone;
  std::multimap<std::string, std::pair<std::uint64_t, EventListener>, std::less<>> listeners_gone;
  {
    std::lock_guard lock(windows_mu);
    // Swapping moves the entries into locals that are destroyed on return, after the locks are
    // released, so a handler's destructor that calls back into the core does not meet a held
    // mutex.
    windows_gone.swap(windows);
    window_ids.clear();
  }
  {
    std::lock_guard lock(events_mu);
    listeners_gone.swap(listeners);
  }
  return exit_code;
}

void AppCore::begin_exit(std::optional<int> code) {
  // The first exit wins: with codes 3 and then 5 queued, the second call returns here and the exit
  // code stays 3. Setting the flag before dispatching also covers a run-event hook that starts
  // another exit.
  if (exit_started) return;
  exit_started = true;
  // Without a code the process ends with 0, while the events still carry the empty value so that
  // hooks can tell the two cases apart.
  exit_code = code.value_or(0);
  dispatch(RunEvent{RunEventKind::ExitRequested, code});
  // Nothing prevents an exit: the exit event follows at once.
  dispatch(RunEvent{RunEventKind::Exit, code});
  backend->shutdown();
  backend->exiting_with(exit_code);
  backend->stop();
}

void AppCore::fail_waits() {
  std::lock_guard lock(waits_mu);
  for (const auto& w : waits) {
    std::lock_guard wl(w->mu);
    w->done = true;
    w->ok = false;
    w->cv.notify_all();
  }
}

void App::run(RunEventFn on_run_event) {
  int code = core_->run_loop(std::move(on_run_event));
  // _exit flushes no stream buffers, so both C++ and C output are written out first.
  std::cout.flush();
  std::fflush(nullptr);
  if (core_->restart.load()) restart_process(launch_args());
  // Detached threads (host readers, request threads) may still run: end without static destructors.
  ::_exit(code & 0xFF);
}

int App::run_returning(RunEventFn on_run_event) { return core_->run_loop(std::move(on_run_event)); }

// ---- main thread ------------------------------------------------------------------------------------

bool on_main_thread(const AppHandle& app) { return app.core().main_id.load() == std::this_thread::get_id(); }

// Called on the main thread, the task overtakes everything already queued; use post_later where it
// must come after the current work.
Status send_to_event_loop(const AppHandle& app, Task task) {
  if (on_main_thread(app)) {
    task();
    return {};
  }
  return post_later(app, std::move(task));
}

Status post_later(const AppHandle& app, Task task) {
  AppCore& core = app.core();
  if (core.loop_ended.load() || !core.backend || !core.backend->post(std::move(task))) {
    return fail("the event loop has ended");
  }
  return {};
}

namespace detail {

Status run_and_wait(const AppHandle& app, std::function<void()> fn) {
  if (on_main_thread(app)) {
    fn();
    return {};
  }
  AppCore& core = app.core();
  auto wait = std::make_shared<MainThreadWait>();
  {
    std::lock_guard lock(core.waits_mu);
    if (core.loop_ended.load()) return fail("the event loop has ended");
    core.waits.insert(wait);
  }
  auto unregister = [&] {
    std::lock_guard lock(core.waits_mu);
    core.waits.erase(wait);
  };
  // The wait record is shared because the queued task can outlive this call. fn is captured by
  // reference, which holds only while the caller is blocked.
  bool posted = core.backend && core.backend->post([wait, &fn] {
    {
      std::lock_guard wl(wait->mu);
      // Once the wait has been failed, the caller may have returned and fn may be gone, so the
      // task must leave before touching it.
      if (wait->done) return;  // the caller has given up already
    }
    fn();
    std::lock_guard wl(wait->mu);
    wait->done = true;
    wait->ok = true;
    wait->cv.notify_all();
  });
  if (!posted) {
    unregister();
    return fail("the event loop has ended");
  }
  std::unique_lock wl(wait->mu);
  wait->cv.wait(wl, [&] { return wait->done; });
  bool ok = wait->ok;
  // fail_waits locks waits_mu and then the record's mutex. Releasing the record before unregister
  // takes waits_mu avoids the opposite order and a deadlock.
  wl.unlock();
  unregister();
  if (!ok) return fail("the event loop has ended");
  return {};
}

}  // namespace detail

// ---- application events -----------------------------------------------------------------------------

std::uint64_t listen_event(const AppHandle& app, std::string name, EventListener listener) {
  AppCore& core = app.core();
  std::lock_guard lock(core.events_mu);
  std::uint64_t id = core.next_listener_id++;
  core.listeners.emplace(std::move(name), std::make_pair(id, std::move(listener)));
  return id;
}

void emit_event(const AppHandle& app, std::string_view name, std::string payload) {
  AppCore& core = app.core();
  std::vector<EventListener> targets;
  {
    std::lock_guard lock(core.events_mu);
    auto [lo, hi] = core.listeners.equal_range(name);
    // Listeners are copied out so that they run without events_mu and may call listen_event
    // themselves. One added during this emit is first called for the next event.
    for (auto it = lo; it != hi; ++it) targets.push_back(it->second.second);
  }
  for (auto& listener : targets) {
    (void)send_to_event_loop(app, [listener, payload] { listener(payload); });
  }
}

// ---- exit and restart -------------------------------------------------------------------------------

bool request_exit(const AppHandle& app, int code) {
  AppCore& core = app.core();
  auto self = core.shared_from_this();
  // Posted even from the main thread, so the exit never starts inside the caller's own stack. True
  // means only that the request was queued.
  return post_later(app, [self, code] { self->begin_exit(code); }).has_value();
}

void set_restart_flag(const AppHandle& app) { app.core().restart.store(true); }

void cleanup_before_exit(const AppHandle& app) {
  AppCore& core = app.core();
  if (core.backend) {
    auto backend = core.backend;
    (void)detail::run_and_wait(app, [backend] { backend->shutdown(); });
  }
}

// ---- BackendSink ------------------------------------------------------------------------------------

std::optional<WindowEntry> AppCore::entry(std::uint64_t id) {
  std::lock_guard lock(windows_mu);
  auto it = windows.find(id);
  if (it == windows.end()) return std::nullopt;
  return it->second;
}

// Takes no lock itself, so the caller must hold windows_mu. Ids only count up: a label can be used
// again after its window is dropped, but a late event with the old id finds nothing.
Result<std::uint64_t> AppCore::add_window(WindowEntry e) {
  if (window_ids.contains(e.label)) return fail("a window with label `" + e.label + "` already exists");
  e.id = next_window_id++;
  const std::uint64_t id = e.id;
  window_ids.emplace(e.label, id);
  windows.emplace(id, std::move(e));
  return id;
}

void AppCore::drop_window(std::uint64_t id) {
  auto it = windows.find(id);
  if (it == windows.end()) return;
  window_ids.erase(it->second.label);
  windows.erase(it);
}

void AppCore::window_event(std::uint64_t id, WindowEvent event) {
  auto e = entry(id);
  if (!e) return;
  // On Destroyed the handler runs while the window is still in the table; only afterwards is it
  // dropped and the remainder checked. With two windows open, losing the first leaves one and
  // starts no exit.
  if (e->handler) e->handler(event);
  if (event.kind != WindowEventKind::Destroyed) return;
  bool none_left;
  {
    std::lock_guard lock(windows_mu);
    drop_window(id);
    none_left = windows.empty();
  }
  // The last window is gone: the framework asks for the exit itself, without an exit code.
  if (none_left && !exit_started) {
    auto self = shared_from_this();
    (void)post_later(handle(), [self] { self->begin_exit(std::nullopt); });
  }
}

// True lets the window close. An unknown id gets true as well, so a window without an entry is not
// kept open.
bool AppCore::close_requested(std::uint64_t id) {
  auto e = entry(id);
  if (!e) return true;
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  if (e->handler) e->handler(event);
  return !event.close_prevented();
}

void AppCore::page_load(std::uint64_t id, PageLoadEvent event) {
  auto e = entry(id);
  if (e && e->on_page_load) e->on_page_load(event);
}

NewWindowResponse AppCore::new_window_requested(std::uint64_t id, const std::string& url) {
  auto e = entry(id);
  // Without a handler the answer is Allow before the address is even parsed; with one, an address
  // that does not parse is denied and the handler never sees it.
  if (!e || !e->on_new_window) return NewWindowResponse::Allow;
  auto parsed = url_parse(url);
  if (!parsed) return NewWindowResponse::Deny;
  return e->on_new_window(*parsed);
}

PermissionDecision AppCore::permission_requested(std::uint64_t id, PermissionKind kind) {
  auto e = entry(id);
  if (!permission_handler || !e) return PermissionDecision::Default;
  return permission_handler(Window{handle(), e->label, id}, kind);
}

PageResponse AppCore::serve_page(const std::string& path) {
  return serve_app_page(context->embedded_assets, context->config.content_security_policy, path);
}

Result<Json> AppCore::invoke(const PageCall& call) {
  if (!page_call_handler) return fail("command " + call.command + " is not available here");
  return page_call_handler(handle(), call);
}

void AppCore::exit_requested_by_system() {
  auto self = shared_from_this();
  (void)post_later(handle(), [self] { self->begin_exit(std::nullopt); });
}

}  // namespace platform
