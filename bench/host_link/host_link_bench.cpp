// The host link's speed, each figure beside its anchor in the same run, the two sides alternating
// round by round; the counters give the range (min, median, max) over the rounds.
//
// Echo (BM_EchoStdout, BM_EchoStderr): the test host writes about 100 MB of ordinary lines
// ("line 1" ... "line 7500000") on its standard output (or error); the shell's host-output reader
// (or host-error reader, as it runs once the host is ready) echoes them to /dev/null, and `cat`
// copies the same output of the same host over the same kind of pipe to /dev/null. Both are timed
// from the host's start to the end of its output; ratio = cat's time / the shell's time.
//
// Requests (BM_RequestRoundTrip, BM_RequestBurst): the benchmark plays the host on a pair of pipes
// and sends requests with an unknown op, which the shell answers from its request workers. The
// anchor is a bare pipe echo: a thread that reads each line and writes one line back over the same
// kind of pipes. One request at a time gives the round trip (median and 99th percentile, from the
// request line written to the reply line read); a burst of 50,000 requests gives replies per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/line_reader.h"
#include "platform/base/process.h"
#include "src/link/sidecar.h"
#include "src/main/assembly.h"
#include "src/main/host_errors.h"
#include "src/main/host_reader.h"
#include "tests/support/test_app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long long kFloodLines = 7'500'000;
constexpr int kRounds = 10;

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

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

/// Sets `<name>_min`, `<name>_median` and `<name>_max` over the rounds.
void range_counters(benchmark::State& state, const std::string& name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  state.counters[name + "_min"] = v.front();
  state.counters[name + "_median"] = v[v.size() / 2];
  state.counters[name + "_max"] = v.back();
}

std::unique_ptr<testing_support::TestApp> bare_app() {
  ::setenv("BROVANITE_DATA_DIR", "/tmp/brovanite-bench-unused", 1);
  ::setenv("BROVANITE_NO_SINGLE_INSTANCE", "1", 1);
  platform::AppBuilder builder = brovanite::assemble_app();
  builder.set_setup([](const platform::AppHandle&) -> platform::Status { return {}; });
  return testing_support::TestApp::start(std::move(builder));
}

/// One flood through the shell's reader of that stream, timed.
double shell_echo_seconds(const platform::AppHandle& app, bool errors) {
  auto begin = Clock::now();
  const std::string step = std::string(errors ? "flood-err " : "flood ") + std::to_string(kFloodLines);
  platform::ChildSpec spec{BROVANITE_TEST_HOST_PATH, {step}, {}};
  auto host = platform::child_spawn(spec);
  if (!host) return -1;
  host->close_stdin();
  platform::Fd sink = dev_null();
  if (errors) {
    auto tail = std::make_shared<brovanite::StderrTail>();
    tail->wanted = false;  // the host is ready: the reader only echoes
    brovanite::read_host_errors(platform::LineReader(host->take_stderr()), tail, sink.get());
  } else {
    brovanite::read_host_output(app, platform::LineReader(host->take_stdout()), sink.get());
  }
  const double s = seconds_since(begin);
  (void)host->wait();
  return s;
}

/// The same flood through `cat`.
double cat_seconds(bool errors) {
  auto begin = Clock::now();
  std::string command = std::string("exec '") + BROVANITE_TEST_HOST_PATH + "' '" +
                        (errors ? "flood-err " : "flood ") + std::to_string(kFloodLines) + "' </dev/null " +
                        (errors ? "2>&1 >/dev/null" : "") + " | cat >/dev/null";
  platform::ChildSpec spec{"/bin/sh", {"-c", command}, {}};
  auto sh = platform::child_spawn(spec);
  if (!sh) return -1;
  (void)sh->wait();
  return seconds_since(begin);
}

void echo_against_cat(benchmark::State& state, bool errors) {
  auto shell = bare_app();
  const double mb = flood_bytes(kFloodLines) / 1e6;
  std::vector<double> ratios, shell_mbps, cat_mbps;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Alternating which side goes first, so neither always meets the other's aftermath.
      double shell_s = 0, cat_s = 0;
      if (round % 2 == 0) {
        shell_s = shell_echo_seconds(shell->app, errors);
        cat_s = cat_seconds(errors);
      } else {
        cat_s = cat_seconds(errors);
        shell_s = shell_echo_seconds(shell->app, errors);
      }
      if (shell_s <= 0 || cat_s <= 0) return state.SkipWithError("could not start the host");
      ratios.push_back(cat_s / shell_s);
      shell_mbps.push_back(mb / shell_s);
      cat_mbps.push_back(mb / cat_s);
    }
  }
  range_counters(state, "shell_over_cat", ratios);
  state.counters["shell_MBps_median"] = median_of(shell_mbps);
  state.counters["cat_MBps_median"] = median_of(cat_mbps);
}

void BM_EchoStdout(benchmark::State& state) { echo_against_cat(state, false); }
void BM_EchoStderr(benchmark::State& state) { echo_against_cat(state, true); }
BENCHMARK(BM_EchoStdout)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoStderr)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Pipe {
  platform::Fd read, write;
};
Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  return {platform::Fd(fds[0]), platform::Fd(fds[1])};
}

/// A peer played by the benchmark: lines go in on `to_peer`, answers come out on `from_peer`.
struct PlayedPeer {
  std::unique_ptr<testing_support::TestApp> shell;  // the shell, or nothing for the bare anchor
  platform::Fd to_peer;
  std::unique_ptr<platform::LineReader> from_peer;
  std::thread reader;
  ~PlayedPeer() {
    to_peer.reset();
    if (reader.joinable()) reader.join();
  }
};

/// The shell's side of a host: requests go to the shell's host-output reader, replies come from
/// its requests through `send_to_host`.
std::unique_ptr<PlayedPeer> play_host_to_shell() {
  auto h = std::make_unique<PlayedPeer>();
  h->shell = bare_app();
  Pipe in = make_pipe();   // shell -> host
  Pipe out = make_pipe();  // host -> shell
  {
    auto& sidecar = platform::app_state<brovanite::Sidecar>(h->shell->app);
    std::lock_guard lock(sidecar.mu);
    sidecar.child.emplace(-1, std::move(in.write), platform::Fd(), platform::Fd());
  }
  h->to_peer = std::move(out.write);
  h->from_peer = std::make_unique<platform::LineReader>(std::move(in.read));
  h->reader =
      std::thread([app = h->shell->app, r = std::make_shared<platform::LineReader>(std::move(out.read))] {
        platform::Fd sink = dev_null();
        brovanite::read_host_output(app, std::move(*r), sink.get());
      });
  return h;
}

/// The anchor: a thread that answers every line at once with a line of the same kind.
std::unique_ptr<PlayedPeer> play_bare_pipe() {
  auto h = std::make_unique<PlayedPeer>();
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  h->to_peer = std::move(out.write);
  h->from_peer = std::make_unique<platform::LineReader>(std::move(in.read));
  h->reader = std::thread([r = std::make_shared<platform::LineReader>(std::move(out.read)),
                           w = std::make_shared<platform::Fd>(std::move(in.write))] {
    for (;;) {
      auto line = r->next_line_view();
      if (!line || !*line) return;
      const std::string_view request = **line;
      const auto at = request.find("\"id\":\"");
      std::string reply = "BV_SHELL {\"error\":\"unknown\",\"re\":\"";
      reply.append(request.substr(at + 6, request.size() - at - 8)).append("\"}\n");
      if (!platform::fd_write_all(w->get(), reply)) return;
    }
  });
  return h;
}

std::string request_line(std::size_t id) {
  return "BROVANITE_SHELL {\"op\":\"nope\",\"id\":\"" + std::to_string(id) + "\"}\n";
}

/// Round trips of one request at a time; answers the latencies in µs.
std::vector<double> round_trips(PlayedPeer& h, std::size_t count, std::size_t& id) {
  std::vector<double> micros;
  for (std::size_t i = 0; i < count; ++i) {
    auto begin = Clock::now();
    (void)platform::fd_write_all(h.to_peer.get(), request_line(id++));
    auto reply = h.from_peer->next_line_view();
    if (!reply || !*reply) return {};
    micros.push_back(seconds_since(begin) * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  return micros;
}

void BM_RequestRoundTrip(benchmark::State& state) {
  auto shell = play_host_to_shell();
  auto bare = play_bare_pipe();
  constexpr std::size_t kEach = 5000;
  std::vector<double> shell_p50, shell_p99, bare_p50, bare_p99;
  std::size_t id = 0;
  for (auto _ : state) {
    // Warm-up: the shell's first requests start its workers.
    (void)round_trips(*shell, 200, id);
    for (int round = 0; round < kRounds; ++round) {
      for (int side = 0; side < 2; ++side) {
        const bool shell_side = (side == 0) == (round % 2 == 0);
        std::vector<double> micros = round_trips(shell_side ? *shell : *bare, kEach, id);
        if (micros.empty()) return state.SkipWithError("no reply");
        (shell_side ? shell_p50 : bare_p50).push_back(micros[micros.size() / 2]);
        (shell_side ? shell_p99 : bare_p99).push_back(micros[micros.size() * 99 / 100]);
      }
    }
  }
  range_counters(state, "shell_p50_us", shell_p50);
  range_counters(state, "shell_p99_us", shell_p99);
  range_counters(state, "pipe_p50_us", bare_p50);
  range_counters(state, "pipe_p99_us", bare_p99);
}
BENCHMARK(BM_RequestRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One burst of `count` requests written as fast as they go, replies read meanwhile; answers
/// replies per second, or -1.
double burst(PlayedPeer& h, std::size_t count) {
  std::atomic<bool> failed{false};
  auto begin = Clock::now();
  std::thread writer([&] {
    std::string chunk;
    for (std::size_t i = 0; i < count; ++i) {
      chunk += request_line(i);
      if (chunk.size() >= 4096 || i + 1 == count) {
        if (!platform::fd_write_all(h.to_peer.get(), chunk)) failed = true;
        chunk.clear();
      }
    }
  });
  std::size_t got = 0;
  for (; got < count; ++got) {
    auto reply = h.from_peer->next_line_view();
    if (!reply || !*reply) break;
  }
  writer.join();
  const double s = seconds_since(begin);
  if (failed || got < count) return -1;
  return static_cast<double>(count) / s;
}

void BM_RequestBurst(benchmark::State& state) {
  auto shell = play_host_to_shell();
  auto bare = play_bare_pipe();
  constexpr std::size_t kRequests = 50000;
  std::vector<double> shell_rate, bare_rate, ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double s = 0, b = 0;
      if (round % 2 == 0) {
        s = burst(*shell, kRequests);
        b = burst(*bare, kRequests);
      } else {
        b = burst(*bare, kRequests);
        s = burst(*shell, kRequests);
      }
      if (s <= 0 || b <= 0) return state.SkipWithError("replies missing");
      shell_rate.push_back(s);
      bare_rate.push_back(b);
      ratios.push_back(s / b);
    }
  }
  range_counters(state, "shell_replies_per_s", shell_rate);
  range_counters(state, "pipe_replies_per_s", bare_rate);
  range_counters(state, "shell_over_pipe", ratios);
}
BENCHMARK(BM_RequestBurst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
