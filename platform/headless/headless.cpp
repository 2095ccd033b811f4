/*
 * Plays the part of a window system without a display: windows are plain records, and requests
 * from the core change a record and write a trace line. What a user does arrives as an `Action`,
 * from the control file or the test API, and goes through one `apply`, which changes the record
 * and tells the sink where the core needs to know. Page loads and dialog answers are posted to the
 * loop rather than delivered inside the call that causes them. `attach` must come before anything
 * that reaches the sink.
 */
#include "platform/headless/headless.h"

#include <cmath>
#include <deque>
#include <map>
#include <mutex>

#include "platform/base/json.h"
#include "platform/headless/actions.h"
#include "platform/headless/control_file.h"
#include "platform/headless/task_loop.h"
#include "platform/headless/trace_writer.h"
#include "platform/headless/window_records.h"

namespace platform::headless {
namespace {

Json opt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Action action_on(ActionKind kind, const std::string& label) {
  Action a;
  a.kind = kind;
  a.label = label;
  return a;
}

class Headless final : public HeadlessBackend {
 public:
  // `trace_` takes its path from the member, not from the moved-from parameter; this works because
  // `options_` is declared first and so initialised first.
  explicit Headless(HeadlessOptions options) : options_(std::move(options)), trace_(options_.trace_path) {}

  // Joins the follower thread first, because its callback posts to `loop_` through `this`.
  ~Headless() override { control_.reset(); }

  void attach(BackendSink* sink) override { sink_ = sink; }
  std::string app_origin() const override { return "brovanite-app://localhost"; }

  // ---- loop ----

  void run(Task on_started) override {
    if (!options_.control_path.empty()) {
      // The callback runs on the follower's thread, so it only parses and posts; `apply` then runs
      // on the loop like any other task. A line that names no known action is dropped.
      control_ = std::make_unique<ControlFile>(options_.control_path, [this](Json line) {
        auto action = parse_control_line(line);
        if (action) post([this, a = std::move(*action)] { apply(a); });
      });
    }
    loop_.run(std::move(on_started));
    control_.reset();
  }

  bool post(Task task) override { return loop_.post(std::move(task)); }
  void stop() override { loop_.stop(); }

  // ---- windows ----

  Status create_window(std::uint64_t id, const WindowDesc& desc, const std::optional<RgbaImage>&) override {
    WindowRecord r;
    {
      std::lock_guard lock(mu_);
      // A planned failure is used up by the first attempt, so the next window with this label is
      // created normally. The failed one leaves no record and no trace line.
      if (auto it = failures_.find(desc.label); it != failures_.end()) {
        std::string error = it->second;
        failures_.erase(it);
        return fail(error);
      }
      r = new_window_record(id, desc, app_origin(), options_.monitors);
    }
    records_.add(r);
    // Position and size are traced as null unless the description asked for them, and a centred
    // window's position is null too, though the record holds numbers for all four. The trace shows
    // the request, not the resulting geometry.
    trace_.write(Json{{"ev", "window-created"},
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

  // The record is removed before the sink hears of it, so a repeated call, even one made from
  // within the event, finds no label and returns. `Destroyed` is thus sent once per window.
  void destroy_window(std::uint64_t id) override {
    auto label = records_.remove(id);
    if (!label) return;
    trace_.write(Json{{"ev", "closed"}, {"label", *label}});
    WindowEvent ev;
    ev.kind = WindowEventKind::Destroyed;
    sink_->window_event(id, ev);
  }

  // Asks the sink first and destroys only on its consent; when it answers false the window stays
  // as it is.
  void request_close(std::uint64_t id) override {
    if (!records_.has(id)) return;
    if (sink_->close_requested(id)) destroy_window(id);
  }

  Result<bool> is_focused(std::uint64_t id) override {
    return records_.read(id, [](const WindowRecord& r) { return r.focused; });
  }
  Result<bool> is_visible(std::uint64_t id) override {
    return records_.read(id, [](const WindowRecord& r) { return r.visible; });
  }
  Result<bool> is_minimized(std::uint64_t id) override {
    return records_.read(id, [](const WindowRecord& r) { return r.minimized; });
  }
  Result<bool> is_fullscreen(std::uint64_t id) override {
    return records_.read(id, [](const WindowRecord& r) { return r.fullscreen; });
  }
  Result<double> scale_factor(std::uint64_t id) override {
    return records_.read(id, [](const WindowRecord& r) { return r.scale; });
  }
  Result<PhysicalPosition> outer_position(std::uint64_t id) override {
    // Records hold logical units, callers get physical pixels: x 10.5 at scale 1.5 is 15.75 and
    // becomes 16.
    return records_.read(id, [](const WindowRecord& r) {
      return PhysicalPosition{static_cast<std::int32_t>(std::lround(r.x * r.scale)),
                              static_cast<std::int32_t>(std::lround(r.y * r.scale))};
    });
  }
  Result<PhysicalSize> inner_size(std::uint64_t id) override {
    return records_.read(id, [](const WindowRecord& r) {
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
    // The empty change only checks that the window exists and writes the trace line;
    // `set_focus_state` then moves the focus and sends the events.
    auto st = change(id, Json{{"ev", "focus"}}, [](WindowRecord&) {});
    if (st) set_focus_state(id, true);
    return st;
  }
  Status navigate(std::uint64_t id, const std::string& url) override {
    auto st = change(id, Json{{"ev", "navigated"}, {"url", url}}, [&](WindowRecord& r) {
      r.url = url;
      r.navigations.push_back(url);
    });
    // The record shows the new address at once, while the load events follow in a later loop task.
    if (st) finish_load_later(id, url);
    return st;
  }
  // No script engine runs here: the script is only kept in the record and the trace, and success
  // means that the window exists.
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
    trace_.write(Json{{"ev", "notification"}, {"title", title}, {"body", body}});
    return {};
  }

  void save_dialog(const SaveDialogOptions& o, SaveDialogDone done) override {
    std::optional<std::string> answer;
    {
      std::lock_guard lock(mu_);
      dialogs_.push_back(SaveDialogRecord{o});
      // The answer is taken when the dialog opens, not when `done` runs, so dialogs use up the
      // queued answers in the order they were opened. With no answer queued the result is empty,
      // the same as a cancel.
      if (!save_answers_.empty()) {
        answer = save_answers_.front();
        save_answers_.pop_front();
      }
    }
    trace_.write(Json{{"ev", "save-dialog"},
                      {"title", o.title},
                      {"folder", o.folder},
                      {"name", o.name},
                      {"filter", o.filter_name},
                      {"ext", o.extensions.empty() ? std::string() : o.extensions.front()}});
    // Posted so that `done` does not run inside this call, before the caller has finished its own
    // work.
    post([done = std::move(done), answer]() mutable { done(answer); });
  }

  Status open_with_system(const std::string& url) override {
    {
      std::lock_guard lock(mu_);
      opened_.push_back(url);
    }
    trace_.write(Json{{"ev", "opened-with-system"}, {"url", url}});
    return {};
  }

  void shutdown() override { records_.hide_all(); }

  void exiting_with(int code) override { trace_.write(Json{{"ev", "exit"}, {"code", code}}); }

  // ---- test API ----

  Status run_sync(std::function<void()> fn) override { return loop_.run_sync(std::move(fn)); }

  void user_close(const std::string& label) override { act(action_on(ActionKind::Close, label)); }
  void user_move(const std::string& label, double x, double y) override {
    Action a = action_on(ActionKind::Move, label);
    a.x = x;
    a.y = y;
    act(a);
  }
  void user_resize(const std::string& label, double w, double h) override {
    Action a = action_on(ActionKind::Resize, label);
    a.w = w;
    a.h = h;
    act(a);
  }
  void user_focus(const std::string& label) override { act(action_on(ActionKind::Focus, label)); }
  void user_blur(const std::string& label) override { act(action_on(ActionKind::Blur, label)); }
  void user_minimize(const std::string& label) override { act(action_on(ActionKind::Minimize, label)); }
  void user_restore(const std::string& label) override { act(action_on(ActionKind::Restore, label)); }
  void user_fullscreen(const std::string& label, bool on) override {
    Action a = action_on(ActionKind::Fullscreen, label);
    a.on = on;
    act(a);
  }
  void set_scale(const std::string& label, double scale) override {
    Action a = action_on(ActionKind::Scale, label);
    a.scale = scale;
    act(a);
  }
  void set_monitors(std::vector<Monitor> monitors) override {
    std::lock_guard lock(mu_);
    options_.monitors = std::move(monitors);
  }
  void push_save_answer(std::optional<std::string> path) override {
    // Only a queue under the lock: it needs no trip to the loop.
    Action a = action_on(ActionKind::SaveAnswer, "");
    a.path = std::move(path);
    apply(a);
  }
  // Keyed by label: a second call before the window is created replaces the first error.
  void fail_window_creation(const std::string& label, std::string error) override {
    std::lock_guard lock(mu_);
    failures_[label] = std::move(error);
  }
  void stall_page_loads(bool stalled) override {
    std::lock_guard lock(mu_);
    stall_loads_ = stalled;
  }
  // The sink is asked on the loop while the caller waits. `Allow` stands when the sink is not
  // asked, as for a label without a window.
  NewWindowResponse page_requests_window(const std::string& label, const std::string& url) override {
    NewWindowResponse answer = NewWindowResponse::Allow;
    run_sync([&] {
      if (auto id = records_.id_of(label)) answer = sink_->new_window_requested(*id, url);
    });
    return answer;
  }
  PermissionDecision page_requests_permission(const std::string& label, PermissionKind kind) override {
    PermissionDecision answer = PermissionDecision::Default;
    run_sync([&] {
      if (auto id = records_.id_of(label)) answer = sink_->permission_requested(*id, kind);
    });
    return answer;
  }
  // Asks the sink directly on the calling thread, unlike the page requests around it, which go
  // through the loop.
  PageResponse fetch_app_page(const std::string& path) override { return sink_->serve_page(path); }
  Result<Json> page_invoke(const std::string& label, const std::string& origin, bool local,
                           const std::string& command, Json args) override {
    // The error set beforehand stays the answer when no window has the label. Origin and locality
    // are the caller's to state, as there is no web view here to take them from.
    Result<Json> answer = fail("no window " + label);
    run_sync([&] {
      if (!records_.id_of(label)) return;
      answer = sink_->invoke(PageCall{label, label, origin, local, command, std::move(args)});
    });
    return answer;
  }

  std::vector<WindowRecord> window_records() override { return records_.all(); }
  std::optional<WindowRecord> window_record(const std::string& label) override {
    return records_.by_label(label);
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
  std::vector<Json> trace() override { return trace_.lines(); }

 private:
  /// Applies a command and traces it with the window's label.
  template <class F>
  Status change(std::uint64_t id, Json line, F f) {
    // The label is copied out while the record is at hand, because the trace line is written after
    // `modify` has returned. A window that is gone leaves no trace line.
    std::string label;
    if (!records_.modify(id, [&](WindowRecord& r) {
          f(r);
          label = r.label;
        })) {
      return fail("the window is gone");
    }
    line["label"] = label;
    trace_.write(line);
    return {};
  }

  /// Reports the focus changes of `WindowRecords::set_focus`.
  void set_focus_state(std::uint64_t id, bool focused) {
    for (auto [wid, gained] : records_.set_focus(id, focused)) {
      WindowEvent ev;
      ev.kind = WindowEventKind::FocusChanged;
      ev.focused = gained;
      sink_->window_event(wid, ev);
    }
  }

  /// A test API action: applied on the loop, waited for.
  void act(Action action) {
    (void)run_sync([this, &action] { apply(action); });
  }

  /// What a user or the window system does, from the control file or the test API. On the loop
  /// thread, except `SaveAnswer`, which only queues the answer.
  void apply(const Action& a) {
    // Handled before the label lookup, since an answer belongs to the next dialog and not to a
    // window.
    if (a.kind == ActionKind::SaveAnswer) {
      std::lock_guard lock(mu_);
      save_answers_.push_back(a.path);
      return;
    }
    // A label without a window is ignored: a control line can come before its window is created or
    // after it has closed.
    auto id = records_.id_of(a.label);
    if (!id) return;
    WindowEvent ev;
    switch (a.kind) {
      case ActionKind::Close:
        request_close(*id);
        return;
      case ActionKind::Move:
        ev.kind = WindowEventKind::Moved;
        // The event is filled in here because the scale is in the record: the record keeps a
        // logical x of 100, and at scale 2 the event says 200.
        records_.modify(*id, [&](WindowRecord& r) {
          r.x = a.x;
          r.y = a.y;
          ev.position = {static_cast<std::int32_t>(std::lround(a.x * r.scale)),
                         static_cast<std::int32_t>(std::lround(a.y * r.scale))};
        });
        sink_->window_event(*id, ev);
        return;
      case ActionKind::Resize:
        ev.kind = WindowEventKind::Resized;
        records_.modify(*id, [&](WindowRecord& r) {
          r.w = a.w;
          r.h = a.h;
          ev.size = {static_cast<std::uint32_t>(std::lround(a.w * r.scale)),
                     static_cast<std::uint32_t>(std::lround(a.h * r.scale))};
        });
        sink_->window_event(*id, ev);
        return;
      case ActionKind::Focus:
      case ActionKind::Blur:
        set_focus_state(*id, a.kind == ActionKind::Focus);
        return;
      case ActionKind::Minimize:
        records_.modify(*id, [](WindowRecord& r) { r.minimized = true; });
        // Minimizing takes the focus away; `Restore` below does not give it back.
        set_focus_state(*id, false);
        return;
      case ActionKind::Restore:
        records_.modify(*id, [](WindowRecord& r) { r.minimized = false; });
        return;
      case ActionKind::Fullscreen:
        records_.modify(*id, [on = a.on](WindowRecord& r) { r.fullscreen = on; });
        return;
      case ActionKind::Scale:
        // Only the factor changes, the logical size stays: a window 800 wide that goes from scale
        // 1 to 2 then reports an `inner_size` width of 1600, with no `Resized` event.
        records_.modify(*id, [scale = a.scale](WindowRecord& r) { r.scale = scale; });
        ev.kind = WindowEventKind::ScaleChanged;
        ev.scale = a.scale;
        sink_->window_event(*id, ev);
        return;
      case ActionKind::SaveAnswer:
        return;
    }
  }

  // Each task carries its own copy of the address, so after two quick navigations the events of
  // each load still name its own page.
  void finish_load_later(std::uint64_t id, std::string url) {
    post([this, id, url = std::move(url)] {
      bool stalled;
      {
        std::lock_guard lock(mu_);
        // Read when the task runs, so a stall set after `create_window` but before this turn still
        // holds. A stalled load gets `Started` only, and lifting the stall later does not send its
        // `Finished`.
        stalled = stall_loads_;
      }
      if (!records_.has(id)) return;
      sink_->page_load(id, PageLoadEvent{PageLoadKind::Started, url});
      if (!stalled) sink_->page_load(id, PageLoadEvent{PageLoadKind::Finished, url});
    });
  }

  HeadlessOptions options_;
  BackendSink* sink_ = nullptr;
  TaskLoop loop_;
  WindowRecords records_;
  TraceWriter trace_;

  // Guards the fields below up to `stall_loads_`, and `options_.monitors`. It is released before
  // the sink is called or a trace line is written, so a sink that calls back into this object does
  // not block on it.
  std::mutex mu_;
  std::map<std::string, std::string> failures_;
  std::deque<std::optional<std::string>> save_answers_;
  std::vector<SaveDialogRecord> dialogs_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<std::string> opened_;
  bool stall_loads_ = false;

  std::unique_ptr<ControlFile> control_;
};

}  // namespace

std::shared_ptr<HeadlessBackend> make_headless_backend(HeadlessOptions options) {
  return std::make_shared<Headless>(std::move(options));
}

}  // namespace platform::headless
