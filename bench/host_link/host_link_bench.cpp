// The host link's speed.
//
// Echo: the test host writes about 100 MB of ordinary lines ("line 1" ... "line 7500000") on a pipe;
// the shell's host-output reader echoes them (to /dev/null), and in the same run `cat` copies the
// same output of the same host over the same kind of pipe (to /dev/null). Both are timed from the
// host's start to the end of its output; the counters give MB/s of each and their ratio.
//
// Requests: the benchmark plays the host on a pair of pipes and sends requests with an unknown op;
// the shell starts one thread per request and answers each. One at a time gives the round trip
// (median and 99th percentile, from the request line written to the reply line read); a burst of
// requests gives replies per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/line_reader.h"
#include "platform/base/process.h"
#include "src/link/sidecar.h"
#include "src/main/assembly.h"
#include "src/main/host_reader.h"
#include "tests/support/test_app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long long kFloodLines = 7'500'000;

double seconds_since(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

platform::Fd dev_null() { return platform::Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC)); }

/// The bytes of "line 1\n" ... "line N\n".
double flood_bytes(unsigned long long n) {
  double total = 0;
  for (unsigned long long digits = 1, low = 1; low <= n; ++digits, low *= 10) {
    unsigned long long high = std::min(n, low * 10 - 1);
    total += static_cast<double>(high - low + 1) * static_cast<double>(6 + digits);
  }
  return total;
}

std::unique_ptr<testing_support::TestApp> bare_app() {
  platform::AppBuilder builder = brovanite::assemble_app();
  builder.set_setup([](const platform::AppHandle&) -> platform::Status { return {}; });
  return testing_support::TestApp::start(std::move(builder));
}

void BM_EchoAgainstCat(benchmark::State& state) {
  ::setenv("BROVANITE_DATA_DIR", "/tmp/brovanite-bench-unused", 1);
  ::setenv("BROVANITE_NO_SINGLE_INSTANCE", "1", 1);
  auto shell = bare_app();
  const double mb = flood_bytes(kFloodLines) / 1e6;
  double shell_s = 0, cat_s = 0;
  for (auto _ : state) {
    {
      auto begin = Clock::now();
      platform::ChildSpec spec{BROVANITE_TEST_HOST_PATH, {"flood " + std::to_string(kFloodLines)}, {}};
      auto host = platform::child_spawn(spec);
      if (!host) return state.SkipWithError(host.error().message.c_str());
      host->close_stdin();
      platform::Fd sink = dev_null();
      brovanite::read_host_output(shell->app, platform::LineReader(host->take_stdout()), sink.get());
      shell_s += seconds_since(begin);
      (void)host->wait();
    }
    {
      auto begin = Clock::now();
      std::string command = std::string("exec '") + BROVANITE_TEST_HOST_PATH + "' 'flood " +
                            std::to_string(kFloodLines) + "' </dev/null | cat >/dev/null";
      platform::ChildSpec spec{"/bin/sh", {"-c", command}, {}};
      auto sh = platform::child_spawn(spec);
      if (!sh) return state.SkipWithError(sh.error().message.c_str());
      (void)sh->wait();
      cat_s += seconds_since(begin);
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["shell_MBps"] = mb * n / shell_s;
  state.counters["cat_MBps"] = mb * n / cat_s;
  state.counters["shell_over_cat"] = cat_s / shell_s;
}
BENCHMARK(BM_EchoAgainstCat)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Pipe {
  platform::Fd read, write;
};
Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  return {platform::Fd(fds[0]), platform::Fd(fds[1])};
}

/// The shell's side of a host played by the benchmark: requests go in on `to_shell`, replies come
/// out on `from_shell`.
struct PlayedHost {
  std::unique_ptr<testing_support::TestApp> shell;
  platform::Fd to_shell;
  std::unique_ptr<platform::LineReader> from_shell;
};

PlayedHost play_host() {
  PlayedHost h;
  h.shell = bare_app();
  Pipe in = make_pipe();   // shell -> host
  Pipe out = make_pipe();  // host -> shell
  {
    auto& sidecar = platform::app_state<brovanite::Sidecar>(h.shell->app);
    std::lock_guard lock(sidecar.mu);
    sidecar.child.emplace(-1, std::move(in.write), platform::Fd(), platform::Fd());
  }
  h.to_shell = std::move(out.write);
  h.from_shell = std::make_unique<platform::LineReader>(std::move(in.read));
  std::thread([app = h.shell->app, r = std::make_shared<platform::LineReader>(std::move(out.read))] {
    static platform::Fd sink = dev_null();
    brovanite::read_host_output(app, std::move(*r), sink.get());
  }).detach();
  return h;
}

std::string request_line(std::size_t id) {
  return "BROVANITE_SHELL {\"op\":\"nope\",\"id\":\"" + std::to_string(id) + "\"}\n";
}

void BM_RequestRoundTrip(benchmark::State& state) {
  PlayedHost h = play_host();
  std::vector<double> micros;
  std::size_t id = 0;
  for (auto _ : state) {
    auto begin = Clock::now();
    (void)platform::fd_write_all(h.to_shell.get(), request_line(id++));
    auto reply = h.from_shell->next_line();
    if (!reply || !*reply) return state.SkipWithError("no reply");
    micros.push_back(seconds_since(begin) * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  h.to_shell.reset();
}
BENCHMARK(BM_RequestRoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RequestBurst(benchmark::State& state) {
  PlayedHost h = play_host();
  constexpr std::size_t kRequests = 50000;
  double total_s = 0;
  std::vector<double> micros;
  for (auto _ : state) {
    std::vector<std::atomic<std::int64_t>> sent(kRequests);
    std::atomic<bool> failed{false};
    auto begin = Clock::now();
    std::thread writer([&] {
      for (std::size_t i = 0; i < kRequests; ++i) {
        sent[i].store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        if (!platform::fd_write_all(h.to_shell.get(), request_line(i))) failed = true;
      }
    });
    for (std::size_t got = 0; got < kRequests; ++got) {
      auto reply = h.from_shell->next_line();
      if (!reply || !*reply) break;
      auto at = reply->value().find("\"re\":\"");
      std::size_t re = std::stoul(reply->value().substr(at + 6));
      Clock::time_point at_send{Clock::duration(sent[re].load(std::memory_order_acquire))};
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - at_send).count());
    }
    writer.join();
    total_s += seconds_since(begin);
    if (failed) return state.SkipWithError("write failed");
  }
  std::sort(micros.begin(), micros.end());
  state.counters["replies_per_s"] = static_cast<double>(kRequests * state.iterations()) / total_s;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_RequestBurst)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
