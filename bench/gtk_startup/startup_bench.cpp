// Start-up of build/brovanite against a bare GTK + WebKitGTK program showing the same loading page:
// the time from the process's start to the loading page's load-finished event, and the memory
// (resident set) of the program's own process and of its whole process tree at that moment.
// Both run on a private Xvfb display, alternating in one run so that both meet the same machine
// load and the same warm caches. The goal: the shell within 3% of the bare program, in time and
// in the memory of the program's own process.
//
// Reported over the rounds (one start of each program per round): shell_ms, bare_ms, time_ratio
// (shell / bare), and the resident sets shell_rss_mb, bare_rss_mb (the program's process),
// shell_tree_mb, bare_tree_mb (with the web views' processes and, for the shell, its host), and
// the lowest, median and highest of the rounds' own ratios (time_ratio_min, ..., rss_ratio_max).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/processes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

/// Starts `program` in a process group of its own, with the environment plus `env`.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const Env& env,
            int stdout_fd = -1) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all_args{program};
  all_args.insert(all_args.end(), args.begin(), args.end());
  for (auto& a : all_args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

void end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

/// VmRSS of one process in kilobytes (0 when it is gone).
long rss_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

/// VmRSS of `root` and every process below it.
long tree_rss_kb(pid_t root) {
  std::map<pid_t, pid_t> parent_of;
  for (const auto& p : testing_support::list_processes()) parent_of[p.pid] = p.parent;
  long total = 0;
  for (const auto& [pid, parent] : parent_of) {
    for (pid_t p = pid; p > 1; p = parent_of.count(p) ? parent_of[p] : 0) {
      if (p == root) {
        total += rss_kb(pid);
        break;
      }
    }
  }
  return total;
}

struct Start {
  double ms = 0;
  long rss_kb = 0;
  long tree_kb = 0;
};

class Bench {
 public:
  static Bench& get() {
    static Bench bench;
    return bench;
  }
  const std::string& problem() const { return problem_; }

  std::optional<Start> run(bool shell) {
    std::string trace = folder_ + "/trace.txt";
    fs::remove(trace);
    Env env = {{"DISPLAY", display_},
               {"BROVANITE_GTK_LOAD_TRACE", trace},
               {"HOME", folder_ + "/home"},
               {"XDG_CACHE_HOME", folder_ + "/cache"},
               {"XDG_DATA_HOME", folder_ + "/share"},
               {"XDG_CONFIG_HOME", folder_ + "/config"},
               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder_ + "/no-bus"},
               {"NO_AT_BRIDGE", "1"}};
    if (shell) {
      fs::remove_all(folder_ + "/data");
      env.insert(env.end(), {{"BROVANITE_DEV_ROOT", folder_ + "/root"},
                             {"BROVANITE_HOST_BIN", folder_ + "/quiet-host.sh"},
                             {"BROVANITE_DATA_DIR", folder_ + "/data"},
                             {"BROVANITE_NO_SINGLE_INSTANCE", "1"}});
    }
    long long started = monotonic_ns();
    pid_t pid = spawn(shell ? BROVANITE_SHELL : BROVANITE_BARE, {}, env);
    if (pid < 0) return std::nullopt;
    std::optional<Start> result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(trace);
      std::string word;
      long long finished = 0;
      if (in >> word >> finished && word == "load-finished") {
        result = Start{static_cast<double>(finished - started) / 1e6, rss_kb(pid), tree_rss_kb(pid)};
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    end_group(pid);
    return result;
  }

 private:
  Bench() {
    std::string pattern = (fs::temp_directory_path() / "brovanite-startup-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      problem_ = "no temporary folder";
      return;
    }
    folder_ = pattern;
    // The shell's host never becomes ready: it keeps its output open and says nothing, so the
    // shell stays on its loading page, as the bare program does. (A host whose output ends would
    // have the shell show its start failure at once.) It ends when its input does.
    std::ofstream(folder_ + "/quiet-host.sh") << "#!/bin/sh\nwhile read -r line; do :; done\n";
    ::chmod((folder_ + "/quiet-host.sh").c_str(), 0755);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
      problem_ = "no pipe";
      return;
    }
    server_ =
        spawn("Xvfb",
              {"-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
              {}, pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string number;
    char c;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_fds[0]);
    if (server_ < 0 || number.empty()) {
      problem_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number;
  }
  ~Bench() {
    if (server_ > 0) end_group(server_);
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::string folder_, display_, problem_;
  pid_t server_ = -1;
};

void BM_StartupShellAgainstBare(benchmark::State& state) {
  Bench& bench = Bench::get();
  if (!bench.problem().empty()) {
    state.SkipWithError(bench.problem().c_str());
    return;
  }
  // One start of each first, unmeasured: the caches of the system and of WebKit warm up.
  (void)bench.run(true);
  (void)bench.run(false);
  double shell_ms = 0, bare_ms = 0, shell_rss = 0, bare_rss = 0, shell_tree = 0, bare_tree = 0;
  std::vector<double> time_ratios, rss_ratios;
  bool shell_first = true;
  for (auto _ : state) {
    std::optional<Start> shell, bare;
    if (shell_first) {
      shell = bench.run(true);
      bare = bench.run(false);
    } else {
      bare = bench.run(false);
      shell = bench.run(true);
    }
    shell_first = !shell_first;
    if (!shell || !bare) {
      state.SkipWithError("a program did not finish loading its page within 60 s");
      return;
    }
    state.SetIterationTime(shell->ms / 1000.0);
    shell_ms += shell->ms;
    bare_ms += bare->ms;
    shell_rss += static_cast<double>(shell->rss_kb) / 1024;
    bare_rss += static_cast<double>(bare->rss_kb) / 1024;
    shell_tree += static_cast<double>(shell->tree_kb) / 1024;
    bare_tree += static_cast<double>(bare->tree_kb) / 1024;
    if (bare->ms > 0) time_ratios.push_back(shell->ms / bare->ms);
    if (bare->rss_kb > 0)
      rss_ratios.push_back(static_cast<double>(shell->rss_kb) / static_cast<double>(bare->rss_kb));
  }
  auto average = [&](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
  state.counters["shell_ms"] = average(shell_ms);
  state.counters["bare_ms"] = average(bare_ms);
  state.counters["time_ratio"] = bare_ms > 0 ? shell_ms / bare_ms : 0;
  state.counters["shell_rss_mb"] = average(shell_rss);
  state.counters["bare_rss_mb"] = average(bare_rss);
  state.counters["rss_ratio"] = bare_rss > 0 ? shell_rss / bare_rss : 0;
  state.counters["shell_tree_mb"] = average(shell_tree);
  state.counters["bare_tree_mb"] = average(bare_tree);
  // The spread of the rounds' own ratios: the range the figures are quoted as.
  for (auto& [name, ratios] :
       {std::pair{std::string("time_ratio"), &time_ratios}, {"rss_ratio", &rss_ratios}}) {
    if (ratios->empty()) continue;
    std::sort(ratios->begin(), ratios->end());
    state.counters[name + "_min"] = ratios->front();
    state.counters[name + "_median"] = (*ratios)[ratios->size() / 2];
    state.counters[name + "_max"] = ratios->back();
  }
}
// At least ten rounds, each a start of both programs, alternating which goes first.
BENCHMARK(BM_StartupShellAgainstBare)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
