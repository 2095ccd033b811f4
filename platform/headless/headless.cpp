#include "platform/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/json.h"
#include "platform/headless/control_file.h"

namespace platform::headless {
namespace {

Json opt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

struct SyncWait {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
};

/// Wakes the waiter of a `run_sync` task exactly once: when the task has run, or when the task is
/// destroyed without having run (the loop ended with it still queued).
class SyncDone {
 public:
  explicit SyncDone(std::shared_ptr<SyncWait> wait) : wait_(std::move(wait)) {}
  SyncDone(const SyncDone&) = delete;
  SyncDone& operator=(const SyncDone&) = delete;
  ~SyncDone() { finish(false); }

  void finish(bool ran) {
    std::lock_guard l(wait_->mu);
    if (wait_->done) return;
    wait_->done = true;
    wait_->ran = ran;
    wait_->cv.notify_all();
  }

 private:
  std::shared_ptr<SyncWait> wait_;
};

class Headless final : public HeadlessBackend {
 public:
  explicit Headless(HeadlessOptions options) : options_(std::move(options)) {
    if (!options_.trace_path.empty()) trace_file_ = std::fopen(options_.trace_path.c_str(), "a");
  }

  ~Headless() override {
    control_.reset();
    if (trace_file_) std::fclose(trace_file_);
  }

  void attach(BackendSink* sink) override { sink_ = sink; }
  std::string app_origin() const override { return "brovanite-app://localhost"; }

  // ---- loop ----

  void run(std::function<void()> on_started) override {
    loop_thread_ = std::this_thread::get_id();
    if (!options_.control_path.empty()) {
      control_ = std::make_unique<ControlFile>(options_.control_path, [this](Json line) {
        post([this, line = std::move(line)] { apply_control(line); });
      });
    }
    post(std::move(on_started));
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(queue_mu_);
        queue_cv_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
        if (stopped_) break;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
    control_.reset();
    // Tasks still queued are dropped, which answers their `run_sync` callers.
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(queue_mu_);
      dropped.swap(queue_);
    }
  }

  bool post(std::function<void()> task) override {
    std::lock_guard lock(queue_mu_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
    queue_cv_.notify_one();
    return true;
  }

  void stop() override {
    std::lock_guard lock(queue_mu_);
    stopped_ = true;
    queue_cv_.notify_all();
  }

  // ---- windows ----

  Status create_window(std::uint64_t id, const WindowDesc& desc, const std::optional<RgbaImage>&) override {
    WindowRecord r;
    {
      std::lock_guard lock(mu_);
      if (auto it = failures_.find(desc.label); it != failures_.end()) {
        std::string error = it->second;
        failures_.erase(it);
        return fail(error);
      }
      r.id = id;
      r.label = desc.label;
      r.url = desc.page.kind == WindowPage::Kind::App ? app_origin() + "/" + desc.page.value : desc.page.value;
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
      const Monitor primary = options_.monitors.empty() ? Monitor{0, 0, 1920, 1080, 1} : options_.monitors[0];
      if (desc.position && !desc.centred) {
        r.x = desc.position->x;
        r.y = desc.position->y;
      } else {
        r.x = primary.x + (primary.width - r.w) / 2;
        r.y = primary.y + (primary.height - r.h) / 2;
      }
      r.scale = scale_at(r.x, r.y);
      windows_[id] = r;
    }
    write_trace(Json{{"ev", "window-created"},
                     {"label", r.label},
                     {"url", r.url},
                     {"title", r.title},
                     {"visible", r.visible},
                     {"x", desc.position && !desc.centred ? Json(r.x) : Json(nullptr)},
                     {"y", desc.position && !desc.centred ? Json(r.y) : Json(nullptr)},
                     {"w", desc.inner_size ? Json(r.w) : Json(nullptr)},
                     {"h", desc.inner_size ? Json(r.h) : Json(nullptr)},
                     {"centred", desc.centred},
                     {"minW", opt(r.min_w)},
                     {"minH", opt(r.min_h)}});
    finish_load_later(id, r.url);
    return {};
  }

  void destroy_window(std::uint64_t id) override {
    std::string label;
    {
      std::lock_guard lock(mu_);
      auto it = windows_.find(id);
      if (it == windows_.end()) return;
      label = it->second.label;
      windows_.erase(it);
    }
    write_trace(Json{{"ev", "closed"}, {"label", label}});
    WindowEvent ev;
    ev.kind = WindowEventKind::Destroyed;
    sink_->window_event(id, ev);
  }

  void request_close(std::uint64_t id) override {
    if (!has(id)) return;
    if (sink_->close_requested(id)) destroy_window(id);
  }

  Result<bool> is_focused(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) { return r.focused; });
  }
  Result<bool> is_visible(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) { return r.visible; });
  }
  Result<bool> is_minimized(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) { return r.minimized; });
  }
  Result<bool> is_fullscreen(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) { return r.fullscreen; });
  }
  Result<double> scale_factor(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) { return r.scale; });
  }
  Result<PhysicalPosition> outer_position(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) {
      return PhysicalPosition{static_cast<std::int32_t>(std::lround(r.x * r.scale)),
                              static_cast<std::int32_t>(std::lround(r.y * r.scale))};
    });
  }
  Result<PhysicalSize> inner_size(std::uint64_t id) override {
    return read(id, [](const WindowRecord& r) {
      return PhysicalSize{static_cast<std::uint32_t>(std::lround(r.w * r.scale)),
                          static_cast<std::uint32_t>(std::lround(r.h * r.scale))};
    });
  }

  Status set_title(std::uint64_t id, const std::string& title) override {
    return change(id, Json{{"ev", "title"}, {"title", title}}, [&](WindowRecord& r) { r.title = title; });
  }
  Status unminimize(std::uint64_t id) override {
    return change(id, Json{{"ev", "unminimize"}}, [](WindowRecord& r) { r.minimized = false; });
  }
  Status show(std::uint64_t id) override {
    return change(id, Json{{"ev", "show"}}, [](WindowRecord& r) { r.visible = true; });
  }
  Status hide(std::uint64_t id) override {
    auto st = change(id, Json{{"ev", "hide"}}, [](WindowRecord& r) { r.visible = false; });
    if (st) set_focus_state(id, false);
    return st;
  }
  Status focus(std::uint64_t id) override {
    auto st = change(id, Json{{"ev", "focus"}}, [](WindowRecord&) {});
    if (st) set_focus_state(id, true);
    return st;
  }
  Status navigate(std::uint64_t id, const std::string& url) override {
    auto st = change(id, Json{{"ev", "navigated"}, {"url", url}}, [&](WindowRecord& r) {
      r.url = url;
      r.navigations.push_back(url);
    });
    if (st) finish_load_later(id, url);
    return st;
  }
  Status eval(std::uint64_t id, const std::string& script) override {
    return change(id, Json{{"ev", "eval"}, {"script", script}}, [&](WindowRecord& r) { r.evals.push_back(script); });
  }
  void* native_webview(std::uint64_t) override { return nullptr; }

  std::vector<Monitor> monitors() override {
    std::lock_guard lock(mu_);
    return options_.monitors;
  }
  int large_icon_size() override { return options_.large_icon_size; }

  // ---- desktop services ----

  Status show_notification(const std::string& title, const std::string& body) override {
    {
      std::lock_guard lock(mu_);
      notifications_.emplace_back(title, body);
    }
    write_trace(Json{{"ev", "notification"}, {"title", title}, {"body", body}});
    return {};
  }

  void save_dialog(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) override {
    std::optional<std::string> answer;
    {
      std::lock_guard lock(mu_);
      dialogs_.push_back(SaveDialogRecord{o});
      if (!save_answers_.empty()) {
        answer = save_answers_.front();
        save_answers_.pop_front();
      }
    }
    write_trace(Json{{"ev", "save-dialog"},
                     {"title", o.title},
                     {"folder", o.folder},
                     {"name", o.name},
                     {"filter", o.filter_name},
                     {"ext", o.extensions.empty() ? std::string() : o.extensions.front()}});
    post([done = std::move(done), answer] { done(answer); });
  }

  Status open_with_system(const std::string& url) override {
    {
      std::lock_guard lock(mu_);
      opened_.push_back(url);
    }
    write_trace(Json{{"ev", "opened-with-system"}, {"url", url}});
    return {};
  }

  void shutdown() override {
    std::lock_guard lock(mu_);
    for (auto& [_, r] : windows_) r.visible = false;
  }

  void exiting_with(int code) override { write_trace(Json{{"ev", "exit"}, {"code", code}}); }

  // ---- test API ----

  Status run_sync(std::function<void()> fn) override {
    if (std::this_thread::get_id() == loop_thread_) {
      fn();
      return {};
    }
    // The task owns the caller's wake-up: when the loop ends before running it, the queue drops
    // the task, and dropping it wakes the caller with the answer "not run".
    auto wait = std::make_shared<SyncWait>();
    auto task = [fn = std::move(fn), done = std::make_shared<SyncDone>(wait)] {
      fn();
      done->finish(true);
    };
    if (!post(std::move(task))) return fail("the event loop has ended");
    std::unique_lock l(wait->mu);
    wait->cv.wait(l, [&] { return wait->done; });
    if (!wait->ran) return fail("the event loop has ended");
    return {};
  }

  void user_close(const std::string& label) override {
    run_sync([&] {
      if (auto id = id_of(label)) request_close(*id);
    });
  }
  void user_move(const std::string& label, double x, double y) override {
    run_sync([&] { move_to(label, x, y); });
  }
  void user_resize(const std::string& label, double w, double h) override {
    run_sync([&] { resize_to(label, w, h); });
  }
  void user_focus(const std::string& label) override {
    run_sync([&] {
      if (auto id = id_of(label)) set_focus_state(*id, true);
    });
  }
  void user_blur(const std::string& label) override {
    run_sync([&] {
      if (auto id = id_of(label)) set_focus_state(*id, false);
    });
  }
  void user_minimize(const std::string& label) override {
    run_sync([&] {
      auto id = id_of(label);
      if (!id) return;
      modify(*id, [](WindowRecord& r) { r.minimized = true; });
      set_focus_state(*id, false);
    });
  }
  void user_restore(const std::string& label) override {
    run_sync([&] {
      if (auto id = id_of(label)) modify(*id, [](WindowRecord& r) { r.minimized = false; });
    });
  }
  void user_fullscreen(const std::string& label, bool on) override {
    run_sync([&] {
      if (auto id = id_of(label)) modify(*id, [on](WindowRecord& r) { r.fullscreen = on; });
    });
  }
  void set_scale(const std::string& label, double scale) override {
    run_sync([&] {
      auto id = id_of(label);
      if (!id) return;
      modify(*id, [scale](WindowRecord& r) { r.scale = scale; });
      WindowEvent ev;
      ev.kind = WindowEventKind::ScaleChanged;
      ev.scale = scale;
      sink_->window_event(*id, ev);
    });
  }
  void set_monitors(std::vector<Monitor> monitors) override {
    std::lock_guard lock(mu_);
    options_.monitors = std::move(monitors);
  }
  void push_save_answer(std::optional<std::string> path) override {
    std::lock_guard lock(mu_);
    save_answers_.push_back(std::move(path));
  }
  void fail_window_creation(const std::string& label, std::string error) override {
    std::lock_guard lock(mu_);
    failures_[label] = std::move(error);
  }
  void stall_page_loads(bool stalled) override {
    std::lock_guard lock(mu_);
    stall_loads_ = stalled;
  }
  NewWindowResponse page_requests_window(const std::string& label, const std::string& url) override {
    NewWindowResponse answer = NewWindowResponse::Allow;
    run_sync([&] {
      if (auto id = id_of(label)) answer = sink_->new_window_requested(*id, url);
    });
    return answer;
  }
  PermissionDecision page_requests_permission(const std::string& label, PermissionKind kind) override {
    PermissionDecision answer = PermissionDecision::Default;
    run_sync([&] {
      if (auto id = id_of(label)) answer = sink_->permission_requested(*id, kind);
    });
    return answer;
  }
  PageResponse fetch_app_page(const std::string& path) override { return sink_->serve_page(path); }
  Result<Json> page_invoke(const std::string& label, const std::string& origin, bool local,
                           const std::string& command, Json args) override {
    Result<Json> answer = fail("no window " + label);
    run_sync([&] {
      if (!id_of(label)) return;
      answer = sink_->invoke(PageCall{label, label, origin, local, command, std::move(args)});
    });
    return answer;
  }

  std::vector<WindowRecord> window_records() override {
    std::lock_guard lock(mu_);
    std::vector<WindowRecord> out;
    for (const auto& [_, r] : windows_) out.push_back(r);
    return out;
  }
  std::optional<WindowRecord> window_record(const std::string& label) override {
    std::lock_guard lock(mu_);
    for (const auto& [_, r] : windows_) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> notifications() override {
    std::lock_guard lock(mu_);
    return notifications_;
  }
  std::vector<std::string> opened_with_system() override {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::vector<SaveDialogRecord> save_dialogs() override {
    std::lock_guard lock(mu_);
    return dialogs_;
  }
  std::vector<Json> trace() override {
    std::lock_guard lock(trace_mu_);
    return trace_;
  }

 private:
  bool has(std::uint64_t id) {
    std::lock_guard lock(mu_);
    return windows_.count(id) != 0;
  }

  std::optional<std::uint64_t> id_of(const std::string& label) {
    std::lock_guard lock(mu_);
    for (const auto& [id, r] : windows_) {
      if (r.label == label) return id;
    }
    return std::nullopt;
  }

  template <class F>
  auto read(std::uint64_t id, F f) -> Result<decltype(f(std::declval<WindowRecord&>()))> {
    std::lock_guard lock(mu_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return fail("the window is gone");
    return f(it->second);
  }

  template <class F>
  bool modify(std::uint64_t id, F f) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return false;
    f(it->second);
    return true;
  }

  /// Applies a command and traces it with the window's label.
  template <class F>
  Status change(std::uint64_t id, Json line, F f) {
    std::string label;
    if (!modify(id, [&](WindowRecord& r) {
          f(r);
          label = r.label;
        })) {
      return fail("the window is gone");
    }
    line["label"] = label;
    write_trace(line);
    return {};
  }

  double scale_at(double x, double y) const {
    for (const auto& m : options_.monitors) {
      if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) return m.scale;
    }
    return options_.monitors.empty() ? 1.0 : options_.monitors[0].scale;
  }

  /// Focus moves like a window system's: gaining it takes it from every other window.
  void set_focus_state(std::uint64_t id, bool focused) {
    std::vector<std::pair<std::uint64_t, bool>> changes;
    {
      std::lock_guard lock(mu_);
      for (auto& [wid, r] : windows_) {
        bool want = wid == id ? focused : (focused ? false : r.focused);
        if (r.focused != want) {
          r.focused = want;
          changes.emplace_back(wid, want);
        }
      }
    }
    // Losses first, then the gain, as a window system reports them.
    std::stable_partition(changes.begin(), changes.end(), [](const auto& c) { return !c.second; });
    for (auto [wid, gained] : changes) {
      WindowEvent ev;
      ev.kind = WindowEventKind::FocusChanged;
      ev.focused = gained;
      sink_->window_event(wid, ev);
    }
  }

  void move_to(const std::string& label, double x, double y) {
    auto id = id_of(label);
    if (!id) return;
    WindowEvent ev;
    ev.kind = WindowEventKind::Moved;
    modify(*id, [&](WindowRecord& r) {
      r.x = x;
      r.y = y;
      ev.position = {static_cast<std::int32_t>(std::lround(x * r.scale)),
                     static_cast<std::int32_t>(std::lround(y * r.scale))};
    });
    sink_->window_event(*id, ev);
  }

  void resize_to(const std::string& label, double w, double h) {
    auto id = id_of(label);
    if (!id) return;
    WindowEvent ev;
    ev.kind = WindowEventKind::Resized;
    modify(*id, [&](WindowRecord& r) {
      r.w = w;
      r.h = h;
      ev.size = {static_cast<std::uint32_t>(std::lround(w * r.scale)),
                 static_cast<std::uint32_t>(std::lround(h * r.scale))};
    });
    sink_->window_event(*id, ev);
  }

  void finish_load_later(std::uint64_t id, std::string url) {
    post([this, id, url = std::move(url)] {
      bool stalled;
      {
        std::lock_guard lock(mu_);
        stalled = stall_loads_;
      }
      if (!has(id)) return;
      sink_->page_load(id, PageLoadEvent{PageLoadKind::Started, url});
      if (!stalled) sink_->page_load(id, PageLoadEvent{PageLoadKind::Finished, url});
    });
  }

  void apply_control(const Json& line) {
    if (!line.is_object()) return;
    std::string what = json_string_or(line, "do", "");
    std::string label = json_string_or(line, "label", "");
    auto num = [&](const char* key) { return line.contains(key) && line[key].is_number() ? line[key].get<double>() : 0.0; };
    if (what == "close") {
      if (auto id = id_of(label)) request_close(*id);
    } else if (what == "move") {
      move_to(label, num("x"), num("y"));
    } else if (what == "resize") {
      resize_to(label, num("w"), num("h"));
    } else if (what == "focus" || what == "blur") {
      if (auto id = id_of(label)) set_focus_state(*id, what == "focus");
    } else if (what == "minimize" || what == "restore") {
      bool on = what == "minimize";
      if (auto id = id_of(label)) {
        modify(*id, [on](WindowRecord& r) { r.minimized = on; });
        if (on) set_focus_state(*id, false);
      }
    } else if (what == "fullscreen") {
      bool on = line.contains("on") && line["on"].is_boolean() && line["on"].get<bool>();
      if (auto id = id_of(label)) modify(*id, [on](WindowRecord& r) { r.fullscreen = on; });
    } else if (what == "save-answer") {
      std::lock_guard lock(mu_);
      save_answers_.push_back(line.contains("path") && line["path"].is_string()
                                  ? std::optional<std::string>(line["path"].get<std::string>())
                                  : std::nullopt);
    }
  }

  void write_trace(const Json& line) {
    std::string text = json_compact(line) + "\n";
    std::lock_guard lock(trace_mu_);
    trace_.push_back(line);
    if (trace_file_) {
      std::fwrite(text.data(), 1, text.size(), trace_file_);
      std::fflush(trace_file_);
    }
  }

  HeadlessOptions options_;
  BackendSink* sink_ = nullptr;
  std::thread::id loop_thread_;

  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;

  std::mutex mu_;
  std::map<std::uint64_t, WindowRecord> windows_;
  std::map<std::string, std::string> failures_;
  std::deque<std::optional<std::string>> save_answers_;
  std::vector<SaveDialogRecord> dialogs_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<std::string> opened_;
  bool stall_loads_ = false;

  std::mutex trace_mu_;
  std::vector<Json> trace_;
  std::FILE* trace_file_ = nullptr;

  std::unique_ptr<ControlFile> control_;
};

}  // namespace

std::shared_ptr<HeadlessBackend> make_headless_backend(HeadlessOptions options) {
  return std::make_shared<Headless>(std::move(options));
}

}  // namespace platform::headless
