#include "src/main/host_start.h"

#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/base/process.h"
#include "platform/base/threads.h"
#include "platform/base/url.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "src/main/echo.h"
#include "src/main/host_errors.h"
#include "src/main/host_lines.h"
#include "src/main/host_reader.h"
#include "src/main/port_probe.h"
#include "src/main/update_link.h"
#include "src/windows/host_flows.h"

namespace brovanite {
namespace {

/// A host that has written its ready line, with the reader of its output (holding whatever it
/// already read past that line).
struct ReadyHost {
  platform::Child child;
  platform::LineReader output;
  std::string service_url;
  std::shared_ptr<StderrTail> tail;
};

/// Closes what is left of a host that is not connected, and reaps it once it ends, without making
/// the start wait for that.
void release_unconnected(platform::Child child) {
  child.close_stdin();
  (void)platform::spawn_detached([owned = std::move(child)]() mutable { (void)owned.wait(); });
}

/// Steps up to readiness: locate, probe, start, attach the error reader, wait for the ready line.
platform::Result<ReadyHost> launch_until_ready() {
  platform::Result<HostPaths> paths = locate_host();
  if (!paths) return std::unexpected(paths.error());

  platform::ChildSpec spec;
  spec.program = paths->host_exe;
  spec.env_add = host_environment(*paths, host_port_offer());
  platform::Result<platform::Child> started = platform::child_spawn(spec);
  if (!started) {
    return platform::fail("could not start the Brovanite host (" + paths->host_exe +
                          "): " + started.error().message);
  }
  platform::Child child = std::move(*started);

  platform::Fd err = child.take_stderr();
  if (!err) {
    release_unconnected(std::move(child));
    return platform::fail("no stderr");
  }
  auto tail = std::make_shared<StderrTail>();
  platform::spawn_detached_or_fatal([reader = platform::LineReader(std::move(err)), tail]() mutable {
    read_host_errors(std::move(reader), tail);
  });
  platform::Fd out = child.take_stdout();
  if (!out) {
    release_unconnected(std::move(child));
    return platform::fail("no stdout");
  }
  platform::LineReader output(std::move(out));

  EchoSink echo(STDOUT_FILENO);
  for (;;) {
    echo_plain_lines(output, echo);
    echo.flush_before_read(output);
    auto line = output.next_line_view();
    if (!line) {
      echo.flush();
      release_unconnected(std::move(child));
      return std::unexpected(line.error());
    }
    if (!*line) break;
    if (std::optional<std::string> address = ready_line_address(**line)) {
      echo.flush();
      return ReadyHost{std::move(child), std::move(output), std::move(*address), tail};
    }
    // Message lines too: before readiness nothing is handled.
    echo.add_line(**line);
  }
  echo.flush();

  // The output ended before the ready line: the host has stopped, or is about to.
  (void)child.wait();
  // Its last error lines may still be on their way through the error reader.
  wait_for_error_end(*tail, kErrorTailWait);
  std::lock_guard lock(tail->mu);
  return platform::fail(stopped_while_starting_text(tail->lines));
}

void connect_host(const platform::AppHandle& app, ReadyHost host) {
  // Only a start that fails reads the tail; from here the error reader just echoes.
  host.tail->wanted.store(false, std::memory_order_relaxed);
  std::vector<std::string> queued;
  {
    // One hold of PendingLinks around storing the host and taking the queue (see sidecar.h): a
    // deep link handled meanwhile either was queued before this hold, and is taken here, or comes
    // after it, and finds the host.
    auto& pending = platform::app_state<PendingLinks>(app);
    std::lock_guard links_lock(pending.mu);
    {
      auto& sidecar = platform::app_state<Sidecar>(app);
      std::lock_guard lock(sidecar.mu);
      std::lock_guard pid_lock(sidecar.pid_mu);
      sidecar.pid = host.child.pid();
      sidecar.child = std::move(host.child);
    }
    queued.swap(pending.links);
  }
  // The host is stored before its reader starts, so replies to its first requests find it.
  platform::spawn_detached_or_fatal(
      [app = platform::clone_app_handle(app), reader = std::move(host.output)]() mutable {
        read_host_output(app, std::move(reader));
      });
  for (const std::string& link : queued) {
    (void)send_to_host(app, platform::Json{{"op", "open"}, {"url", link}, {"front", "main"}});
  }
  (void)send_to_host(app, platform::Json{{"op", "update"}, {"update", update_state_copy(app)}});
  start_update_loop(app);

  platform::Result<platform::Url> parsed = platform::url_parse(host.service_url);
  if (!parsed) {
    std::string line = "bad service URL " + host.service_url + ": " + parsed.error().message + "\n";
    (void)platform::fd_write_all(STDERR_FILENO, line);
    return;
  }
  // The windows get the address exactly as the host wrote it, not the parser's normal form.
  (void)platform::send_to_event_loop(app, [app = platform::clone_app_handle(app),
                                           url = std::move(host.service_url)] { reopen_windows(app, url); });
}

void report_start_failure(const platform::Window& main_window, const std::string& text) {
  (void)platform::fd_write_all(STDERR_FILENO, text + "\n");
  std::string quoted = platform::json_quote(text);
  (void)platform::send_to_event_loop(main_window.app, [main_window, quoted = std::move(quoted)] {
    show_start_failure(main_window, quoted);
  });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> host_environment(const HostPaths& paths,
                                                                  const std::string& port) {
  std::vector<std::pair<std::string, std::string>> env;
  if (paths.remote_dir) env.emplace_back("BROVANITE_REMOTE_DIR", *paths.remote_dir);
  env.emplace_back("BROVANITE_UI_DIR", paths.ui_dir);
  env.emplace_back("BROVANITE_EXIT_WITH_STDIN", "1");
  env.emplace_back("BROVANITE_SHELL", "1");
  env.emplace_back("PORT", port);
  return env;
}

void start_host(const platform::AppHandle& app, const platform::Window& main_window) {
  platform::Result<ReadyHost> ready = launch_until_ready();
  if (!ready) return report_start_failure(main_window, ready.error().message);
  connect_host(app, std::move(*ready));
}

std::string start_failure_script(std::string_view quoted) {
  std::string script = "document.body.textContent = 'Brovanite could not start: ' + ";
  script += quoted;
  script += ';';
  return script;
}

void show_start_failure(const platform::Window& main_window, const std::string& quoted) {
  std::string script = start_failure_script(quoted);
  (void)platform::webview_eval(main_window, script);
  // The loading page says "Starting Brovanite…" each time it loads (a reload from its context
  // menu, a new web process after a crash): the failure goes back over it at every load, so a
  // failed start never reads as one in progress.
  (void)platform::window_on_page_load(main_window,
                                      [main_window, script](const platform::PageLoadEvent& event) {
                                        if (event.kind == platform::PageLoadKind::Finished)
                                          (void)platform::webview_eval(main_window, script);
                                      });
}

}  // namespace brovanite
