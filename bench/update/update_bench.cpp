// The update download: a signed package (200 MB by default; BROVANITE_BENCH_PACKAGE_MB to change)
// fetched from the loopback HTTPS server and verified by the updater, next to the `curl` program
// writing the same file and `minisign -V` checking it, alternating in rounds of one run. Reports
// both throughputs, the range of the rounds' speed ratios, the process's peak resident memory (the
// goal: within the package size plus 30 MB) and the peaks of curl and minisign themselves.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/semver.h"
#include "platform/plugins/updater/release.h"
#include "platform/plugins/updater/updater.h"
#include "update_testkit.h"

namespace {

struct Setup {
  update_testing::TestServer server;
  update_testing::SigningKey key;
  update_testing::TempDir work;
  std::uint64_t size = 0;
  std::string package_path;
  std::string signature_file;
  std::optional<platform::Update> update;

  Setup() {
    const char* mb = std::getenv("BROVANITE_BENCH_PACKAGE_MB");
    size = static_cast<std::uint64_t>(mb ? std::atoll(mb) : 200) * 1024 * 1024;
    // Written in pieces, so that making the package does not count in the peak memory.
    package_path = server.root() + "/package.bin";
    {
      std::ofstream out(package_path, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (std::uint64_t written = 0, n = 0; written < size; ++n) {
        for (std::size_t i = 0; i < block.size(); i += 8) block[i] = static_cast<char>(n * 131 + i);
        const std::size_t len =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        out.write(block.data(), static_cast<std::streamsize>(len));
        written += len;
      }
    }
    const std::string signature = key.sign(package_path, "timestamp:1\tfile:package.bin\tversion:1.3.0");
    signature_file = package_path + ".minisig";
    platform::Json manifest = {
        {"version", "1.3.0"},
        {"platforms",
         {{"linux-x86_64", {{"url", server.url("/file/package.bin")}, {"signature", signature}}}}}};
    server.put("latest.json", manifest.dump());

    platform::UpdaterConfig config;
    config.endpoints = {server.url("/file/latest.json")};
    config.pubkey = key.pubkey_base64();
    config.require_signed_version = true;
    config.ca_file = update_testing::test_pki().ca_file;
    config.executable_path = work.file("brovanite");
    auto builder = platform::updater_builder_new("Brovanite", *platform::semver_parse("0.8.4"), config);
    builder.configure_client = [](platform::HttpClientConfig c) {
      c.read_timeout = std::chrono::seconds(120);
      return c;
    };
    auto updater = platform::updater_build(std::move(builder));
    auto found = platform::updater_check(*updater);
    if (!found || !found->has_value()) {
      std::fprintf(stderr, "the benchmark's release was not found\n");
      std::exit(1);
    }
    update = **found;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double peak_mb(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double peak_file_mb(const std::string& path) {
  long kb = 0;
  std::ifstream(path) >> kb;
  return static_cast<double>(kb) / 1024.0;
}

// The updater once, as the shell runs it; the time in seconds, or nothing when it failed.
std::optional<double> updater_round(Setup& s) {
  const auto started = std::chrono::steady_clock::now();
  auto package = platform::update_download(*s.update, {});
  if (!package || package->size() != s.size) return std::nullopt;
  benchmark::DoNotOptimize(package->data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

struct ToolsRound {
  double seconds = 0;
  double curl_mb = 0;
  double minisign_mb = 0;
};

// curl writing the package, then minisign checking it, each measured for its own peak memory.
std::optional<ToolsRound> tools_round(Setup& s) {
  const std::string out = s.work.file("curl-package.bin");
  const std::string curl_peak = s.work.file("curl-peak.txt");
  const std::string minisign_peak = s.work.file("minisign-peak.txt");
  const auto started = std::chrono::steady_clock::now();
  auto fetched = update_testing::run_command({BROVANITE_OWN_PEAK, curl_peak, "curl", "-sS", "--fail",
                                              "--cacert", update_testing::test_pki().ca_file, "-o", out,
                                              s.server.url("/file/package.bin")});
  auto verified =
      update_testing::run_command({BROVANITE_OWN_PEAK, minisign_peak, "minisign", "-V", "-q", "-p",
                                   s.key.public_key_file(), "-x", s.signature_file, "-m", out});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (fetched.status != 0 || verified.status != 0) {
    std::fprintf(stderr, "curl or minisign failed: %s%s\n", fetched.output.c_str(), verified.output.c_str());
    return std::nullopt;
  }
  return ToolsRound{seconds, peak_file_mb(curl_peak), peak_file_mb(minisign_peak)};
}

// Each round runs both sides, alternating which goes first, so that both meet the same load.
// speed_ratio is the updater's throughput over that of curl + minisign, per round.
void BM_UpdaterAgainstCurlAndMinisign(benchmark::State& state) {
  Setup& s = setup();
  std::vector<double> ratios;
  double updater_s = 0, tools_s = 0, curl_mb = 0, minisign_mb = 0;
  bool updater_first = true;
  for (auto _ : state) {
    std::optional<double> updater;
    std::optional<ToolsRound> tools;
    if (updater_first) {
      updater = updater_round(s);
      tools = tools_round(s);
    } else {
      tools = tools_round(s);
      updater = updater_round(s);
    }
    updater_first = !updater_first;
    if (!updater || !tools) {
      state.SkipWithError("a download failed");
      return;
    }
    state.SetIterationTime(*updater);
    updater_s += *updater;
    tools_s += tools->seconds;
    curl_mb = std::max(curl_mb, tools->curl_mb);
    minisign_mb = std::max(minisign_mb, tools->minisign_mb);
    ratios.push_back(tools->seconds / *updater);
  }
  const double mb = static_cast<double>(s.size) / (1024.0 * 1024.0);
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["package_MB"] = mb;
  state.counters["updater_MB_per_s"] = updater_s > 0 ? mb * rounds / updater_s : 0;
  state.counters["tools_MB_per_s"] = tools_s > 0 ? mb * rounds / tools_s : 0;
  std::sort(ratios.begin(), ratios.end());
  state.counters["speed_ratio_min"] = ratios.front();
  state.counters["speed_ratio_median"] = ratios[ratios.size() / 2];
  state.counters["speed_ratio_max"] = ratios.back();
  state.counters["peak_rss_MB"] = peak_mb(RUSAGE_SELF);
  state.counters["goal_MB"] = mb + 30;
  // Each program's own peak, not that of the benchmark that started it.
  state.counters["curl_peak_rss_MB"] = curl_mb;
  state.counters["minisign_peak_rss_MB"] = minisign_mb;
}
BENCHMARK(BM_UpdaterAgainstCurlAndMinisign)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
