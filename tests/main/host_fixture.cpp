/*
 * Runs the assembled shell inside the test process, on the headless backend, with a scripted test
 * program as its host. SetUp points the environment at a fresh temporary folder and sends standard
 * output and error into files there. A test then sets the host's steps and starts the shell, in
 * that order, because the steps travel through the environment. What happened is read back from
 * those files and from the backend's record of the main window. TearDown ends the shell before it
 * gives the streams back, and prints what was captured if the test failed.
 */
#include "tests/main/host_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "platform/base/process.h"
#include "platform/base/threads.h"
#include "src/main/assembly.h"
#include "src/main/host_start.h"
#include "src/main/setup.h"
#include "src/main/update_link.h"
#include "src/windows/creation.h"
#include "tests/support/processes.h"

namespace host_tests {

CapturedFd::CapturedFd(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  ::fsync(fd_);
  // Keeps the stream's original target open under another number, as the dup2 below replaces it
  // and restore needs it back.
  saved_ = ::dup(fd_);
  // Close-on-exec applies to this descriptor alone: the copy that dup2 makes stays open in
  // programs started later, so their inherited output lands in the file as well. O_APPEND puts
  // each write at the file's current end.
  int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  ::dup2(file, fd_);
  ::close(file);
}

void CapturedFd::restore() {
  if (saved_ < 0) return;
  ::dup2(saved_, fd_);
  ::close(saved_);
  // Makes a second call do nothing. TearDown restores and the destructor does so again, and by
  // then the old number might belong to another file.
  saved_ = -1;
}

std::string CapturedFd::contents() const { return read_file(path_); }

std::vector<std::string> CapturedFd::lines() const { return testing_support::lines_of(contents()); }

std::vector<int> zombie_children() {
  std::vector<int> found;
  const pid_t self = ::getpid();
  for (const auto& p : testing_support::list_processes()) {
    // State 'Z' is a process that has ended while its parent, here the test process, has not yet
    // waited for it.
    if (p.parent == self && p.state == 'Z') found.push_back(p.pid);
  }
  return found;
}

std::string test_host_path() { return BROVANITE_TEST_HOST_PATH; }

void HostLinkTest::SetUp() {
  // As the process entry does: a host that goes away fails writes instead of ending the process.
  platform::ignore_sigpipe();
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // literal.
  char tmpl[] = "/tmp/brovanite-host-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ::setenv("BROVANITE_DATA_DIR", path("data").c_str(), 1);
  ::setenv("BROVANITE_NO_SINGLE_INSTANCE", "1", 1);
  ::setenv("BROVANITE_DEV_ROOT", path("dev").c_str(), 1);
  ::setenv("BROVANITE_HOST_BIN", test_host_path().c_str(), 1);
  ::unsetenv("BROVANITE_HIDDEN");
  ::unsetenv("BROVANITE_TEST_HOST_SCRIPT");
  // The environment outlives a test, so the script of the one before is replaced by an empty one.
  host_steps({});
  out_ = std::make_unique<CapturedFd>(1, path("stdout.txt"));
  err_ = std::make_unique<CapturedFd>(2, path("stderr.txt"));
}

void HostLinkTest::TearDown() {
  // A test may have stopped the shell itself. Otherwise it ends here, while the streams are still
  // captured, so that its last output reaches the files.
  if (shell_ && !shell_->ended()) (void)stop_shell();
  shell_.reset();
  out_->restore();
  err_->restore();
  // Printed after the restore, so that the report goes to the real standard output and not into
  // the captured file.
  if (HasFailure()) {
    std::printf("--- shell stdout ---\n%s--- shell stderr ---\n%s---\n", out_->contents().c_str(),
                err_->contents().c_str());
  }
  std::string rm = "rm -rf '" + dir_ + "'";
  (void)std::system(rm.c_str());
}

void HostLinkTest::host_steps(const std::vector<std::string>& steps) {
  std::string text;
  // Each step ends in a newline, so {"a", "b"} becomes "a\nb\n". A new call replaces the earlier
  // script.
  for (const std::string& s : steps) text += s + "\n";
  ::setenv("BROVANITE_TEST_HOST_STEPS", text.c_str(), 1);
}

namespace {

platform::AppContext test_context() {
  auto context = brovanite::build_app_context(brovanite::embedded_asset_table(), 0);
  // A fatal assert cannot be used in a function that returns a value. The failure is recorded, and
  // an empty context lets the caller go on.
  if (!context) ADD_FAILURE() << context.error().message;
  return context ? std::move(*context) : platform::AppContext{};
}

platform::RunEventFn run_handler(std::chrono::milliseconds grace) {
  // The grace is copied into the handler, which lives on after this function returns.
  return [grace](const platform::AppHandle& app, const platform::RunEvent& ev) {
    brovanite::on_run_event_with_grace(app, ev, grace);
  };
}

}  // namespace

void HostLinkTest::start_shell(std::chrono::milliseconds host_grace) {
  shell_ =
      testing_support::TestApp::start(brovanite::assemble_app(), test_context(), {}, run_handler(host_grace));
  ASSERT_TRUE(shell_);
}

void HostLinkTest::start_shell_without_host(std::chrono::milliseconds host_grace) {
  platform::AppBuilder builder = brovanite::assemble_app();
  builder.set_setup([](const platform::AppHandle& app) -> platform::Status {
    brovanite::create_update_record(app);
    auto window = brovanite::create_main_window(app);
    if (!window) return std::unexpected(window.error());
    return {};
  });
  shell_ = testing_support::TestApp::start(std::move(builder), test_context(), {}, run_handler(host_grace));
  ASSERT_TRUE(shell_);
}

void HostLinkTest::start_host_now() {
  auto window = platform::webview_window_by_label(app(), "main");
  ASSERT_TRUE(window);
  // The handle and the window are captured by value, because the new thread may outlast this call.
  ASSERT_TRUE(platform::spawn_detached([app = app(), w = *window] { brovanite::start_host(app, w); }));
}

int HostLinkTest::stop_shell() { return shell_->exit(0); }

std::vector<std::string> HostLinkTest::host_input() const {
  return testing_support::lines_of(read_file(path("input.txt")));
}

bool HostLinkTest::host_received(const std::string& line, std::chrono::milliseconds limit) const {
  return testing_support::eventually(
      [&] {
        // Each try reads the recorded file again. A line must match in full, so one that is still
        // half written does not count.
        for (const auto& l : host_input()) {
          if (l == line) return true;
        }
        return false;
      },
      limit);
}

std::vector<std::string> HostLinkTest::main_evals() {
  auto r = shell_->backend->window_record("main");
  // With no record of a main window the answer is an empty list, so callers can poll before the
  // window exists.
  return r ? r->evals : std::vector<std::string>{};
}

std::vector<std::string> HostLinkTest::main_navigations() {
  auto r = shell_->backend->window_record("main");
  return r ? r->navigations : std::vector<std::string>{};
}

}  // namespace host_tests
