#include "platform/plugins/basic/single_instance.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/base/files.h"
#include "platform/plugins/instance/instance_socket.h"

namespace platform {
namespace {

/// The running instance's side, registered by the set-up.
struct SingleInstanceState {
  SecondInstanceFn callback;
  std::mutex mu;
  /// Hand-overs wait here until the ready event: before it the program's set-up step has not yet
  /// subscribed to what the callback sets off.
  bool ready = false;
  std::vector<SecondLaunch> held;
  std::unique_ptr<InstanceServer> server;
};

void deliver(const AppHandle& app, const std::shared_ptr<SingleInstanceState>& state, SecondLaunch launch) {
  (void)send_to_event_loop(app, [app, state, launch = std::move(launch)] {
    if (state->callback) state->callback(app, launch.args, launch.cwd);
  });
}

std::string working_folder() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return {};
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

void report(const std::string& what) {
  (void)fd_write_all(2, "single instance: " + what + "; this launch runs on its own\n");
}

Status set_up(const AppHandle& app, const SingleInstanceOptions& options) {
  auto state = std::make_shared<SingleInstanceState>();
  state->callback = options.on_second_instance;

  std::string dir = options.socket_dir;
  if (dir.empty()) {
    Result<std::string> found = instance_socket_dir();
    if (!found) {
      report(found.error().message);
      return {};
    }
    dir = std::move(*found);
  }

  // The server thread holds the application weakly: the record that owns the server is itself held
  // by the application.
  WeakAppHandle weak_app(app);
  std::weak_ptr<SingleInstanceState> weak_state = state;
  auto on_launch = [weak_app, weak_state](SecondLaunch launch) {
    AppHandle held_app = weak_app.lock();
    std::shared_ptr<SingleInstanceState> held_state = weak_state.lock();
    if (!held_app.valid() || !held_state) return;
    {
      std::lock_guard lock(held_state->mu);
      if (!held_state->ready) {
        held_state->held.push_back(std::move(launch));
        return;
      }
    }
    deliver(held_app, held_state, std::move(launch));
  };

  SecondLaunch self{launch_args(), working_folder()};
  Result<InstanceClaim> claim = claim_instance(dir, app_context(app).config.app_identifier, self, on_launch);
  if (!claim) {
    report(claim.error().message);
    return {};
  }
  if (!claim->server) {
    // Another instance runs: it has this launch's arguments now, or could not take them. Either
    // way this launch starts nothing of its own, so there is never a second shell with its host.
    int status = 0;
    if (claim->hand_over_failed) {
      (void)fd_write_all(2, "single instance: could not hand this launch over to the running instance: " +
                                *claim->hand_over_failed + "\n");
      status = kHandOverFailedStatus;
    }
    if (options.end_launch) {
      options.end_launch(status);
      return fail(status == 0 ? "handed over to the running instance" : "the hand-over failed");
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  {
    std::lock_guard lock(state->mu);
    state->server = std::move(claim->server);
  }
  manage_state_shared(app, std::move(state));
  return {};
}

void on_run_event(const AppHandle& app, const RunEvent& event) {
  auto state = try_app_state<SingleInstanceState>(app);
  if (!state) return;
  if (event.kind == RunEventKind::Ready) {
    std::vector<SecondLaunch> held;
    {
      std::lock_guard lock(state->mu);
      state->ready = true;
      held.swap(state->held);
    }
    for (SecondLaunch& launch : held) deliver(app, state, std::move(launch));
  } else if (event.kind == RunEventKind::Exit) {
    // Stop listening (and remove the socket) before the process ends or restarts, so the next
    // launch does not find a socket that nobody serves.
    std::unique_ptr<InstanceServer> server;
    {
      std::lock_guard lock(state->mu);
      server.swap(state->server);
    }
    server.reset();
  }
}

}  // namespace

Plugin single_instance_plugin(SingleInstanceOptions options) {
  Plugin plugin{kSingleInstancePluginName, {}, {}};
  plugin.setup = [options = std::move(options)](const AppHandle& app) { return set_up(app, options); };
  plugin.on_event = &on_run_event;
  return plugin;
}

Plugin single_instance_plugin(SecondInstanceFn on_second_instance) {
  return single_instance_plugin(SingleInstanceOptions{std::move(on_second_instance), {}, {}});
}

}  // namespace platform
