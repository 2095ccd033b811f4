/*
 * Runs a real application on the headless backend and lets the test play its host through a pipe.
 * The constructor records the windows in a fresh folder, registers the shared state, and leaves
 * the deep-link listener and the opening of windows to the set-up step. Only once the application
 * runs can a pipe's write end go into `Sidecar`, because that record is reached through `app()`.
 * The reading helpers take the mutex of the record they look at, since the application works on
 * the same objects from its own thread.
 */
#include "tests/shell/shell_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/base/process.h"
#include "platform/plugins/basic/deep_link.h"
#include "platform/plugins/basic/dialog.h"
#include "platform/plugins/basic/opener.h"
#include "src/link/sidecar.h"
#include "src/main/deep_links.h"
#include "src/main/update_link.h"
#include "src/windows/creation.h"
#include "src/windows/page_policy.h"

namespace shell_testing {

// mkdtemp writes the chosen name over the X's in place, so the template is an own, writable string
// and is also the result. A failure is recorded but does not stop the caller.
std::string make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "bv-shell-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

// The error_code overload reports a failed removal without throwing, which matters because
// `~ShellApp` calls this.
void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// The old value is copied before the change, because a later setenv or unsetenv may invalidate the
// pointer getenv gave. A null `value` unsets the variable, while "" sets it to an empty text.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

// A variable that did not exist before is removed again, not left empty. Nested scopes on one name
// unwind correctly because the inner one is destroyed first.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ShellApp::ShellApp(ShellOptions options) {
  // With SIGPIPE ignored, a write to a pipe whose read end is closed fails with an error and does
  // not end the whole test program.
  platform::ignore_sigpipe();
  dir_ = make_temp_dir();
  std::vector<brovanite::Win> wins{brovanite::Win{"main", "", "", std::nullopt}};
  // An extra window "w2" is recorded with "sw2" as its second field, so these values differ as
  // long as the labels do.
  for (const std::string& label : options.extra_windows)
    wins.push_back(brovanite::Win{label, "s" + label, "", {}});
  registry = brovanite::make_windows(dir_ + "/windows.json", wins);

  platform::AppBuilder builder;
  if (options.register_plugins) {
    builder.add_plugin(platform::deep_link_plugin());
    builder.add_plugin(platform::opener_plugin());
    builder.add_plugin(platform::dialog_plugin());
  }
  builder.set_permission_handler(&brovanite::on_permission_request);
  builder.manage_shared(std::make_shared<brovanite::Sidecar>());
  builder.manage_shared(std::make_shared<brovanite::PendingLinks>());
  builder.manage_shared(registry);
  // The set-up callback captures copies, so it does not depend on the lifetime of the
  // constructor's parameter.
  auto extra = options.extra_windows;
  bool create_main = options.create_main;
  builder.set_setup([create_main, extra](const platform::AppHandle& app) -> platform::Status {
    brovanite::create_update_record(app);
    (void)platform::listen_event(app, platform::kDeepLinkNewUrlEvent, [app](const std::string& payload) {
      brovanite::on_deep_link_event(app, payload);
    });
    // Without a main window the set-up ends here: `extra_windows` are then in the registry but
    // none of them is opened.
    if (!create_main) return {};
    auto main = brovanite::create_main_window(app);
    if (!main) return std::unexpected(main.error());
    for (const std::string& label : extra) {
      platform::WindowDesc desc =
          brovanite::window_builder(app, label, {platform::WindowPage::Kind::App, "x"});
      auto w = platform::build_webview_window(app, std::move(desc));
      if (!w) return std::unexpected(w.error());
      brovanite::watch_window(app, *w);
    }
    return {};
  });
  platform::AppContext context;
  context.config.plugin_settings.emplace("deep-link",
                                         platform::Json::parse(R"({"desktop":{"schemes":["brovanite"]}})"));
  t = testing_support::TestApp::start(std::move(builder), std::move(context));
  // ADD_FAILURE does not leave the constructor by itself. After the return `t` is null, so `app()`
  // and `backend()` must not be used.
  if (!t) {
    ADD_FAILURE() << "the test application did not start";
    return;
  }
  if (options.host_connected) connect_host();
}

ShellApp::~ShellApp() {
  // The application goes first: its destructor joins the loop thread, so that thread has finished
  // before the pipe is closed and the folder removed.
  t.reset();
  if (host_read_ >= 0) ::close(host_read_);
  remove_tree(dir_);
}

// Starts no process: the test keeps the read end and `Sidecar` gets the write end. Calling it
// again replaces the host, and the old read end is closed only after the new pipe exists.
// ASSERT_EQ returns from the function, which is why this is a void method and not part of the
// constructor.
void ShellApp::connect_host() {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  if (host_read_ >= 0) ::close(host_read_);
  host_read_ = fds[0];
  // Bytes left from an earlier host would otherwise become the start of the new host's first line.
  buffer_.clear();
  auto& sidecar = platform::app_state<brovanite::Sidecar>(app());
  std::lock_guard lock(sidecar.mu);
  sidecar.child.emplace(-1, platform::Fd(fds[1]), platform::Fd(), platform::Fd());
}

// The read end stays open, so lines written before the disconnect can still be read.
void ShellApp::disconnect_host() {
  auto& sidecar = platform::app_state<brovanite::Sidecar>(app());
  std::lock_guard lock(sidecar.mu);
  sidecar.child.reset();
}

// Looks in `buffer_` before reading, since one read may bring several lines: after "a\nb\nc" two
// calls return "a" and "b", and "c" waits for its newline.
std::optional<std::string> ShellApp::host_line(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (host_read_ < 0) return std::nullopt;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{host_read_, POLLIN, 0};
    // A negative time would make poll wait without end, hence the lower bound of 0. The result 0
    // or less also covers an interrupted call and a remainder cut down to 0 ms, so the clock
    // decides whether to give up or try again.
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(host_read_, buf, sizeof buf);
    // End of file or a read error ends the wait at once, without using up the limit. An unfinished
    // line stays in `buffer_` and is not returned.
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> ShellApp::host_lines_now() {
  std::vector<std::string> lines;
  while (auto line = host_line(0ms)) lines.push_back(*line);
  return lines;
}

std::vector<std::string> ShellApp::pending_links() {
  auto& pending = platform::app_state<brovanite::PendingLinks>(app());
  std::lock_guard lock(pending.mu);
  return pending.links;
}

void ShellApp::settle_links() {
  auto& pending = platform::app_state<brovanite::PendingLinks>(app());
  // Both conditions are needed: an empty outbox alone does not rule out a link that is still being
  // sent.
  EXPECT_TRUE(testing_support::eventually([&] {
    std::lock_guard lock(pending.outbox_mu);
    return pending.outbox.empty() && !pending.sending;
  }));
  t->on_main([] {});
}

void ShellApp::set_host_url(std::string url) {
  std::lock_guard lock(registry->mutex);
  registry->host_url = std::move(url);
}

std::vector<platform::Json> ShellApp::events(const std::string& ev) {
  std::vector<platform::Json> out;
  for (const auto& line : backend().trace()) {
    // A trace line without "ev" counts as "" and so matches no named event.
    if (line.value("ev", "") == ev) out.push_back(line);
  }
  return out;
}

}  // namespace shell_testing
