// The update download: a signed package (200 MB by default; BROVANITE_BENCH_PACKAGE_MB to change)
// fetched from the loopback HTTPS server and verified by the updater, next to the `curl` program
// writing the same file and `minisign -V` checking it, in the same run. Reports the throughput and
// the process's peak resident memory (the goal: within the package size plus 30 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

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

void BM_UpdaterDownloadAndVerify(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto package = platform::update_download(*s.update, {});
    if (!package || package->size() != s.size) {
      state.SkipWithError("the download failed");
      return;
    }
    benchmark::DoNotOptimize(package->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
  state.counters["package_MB"] = static_cast<double>(s.size) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = peak_mb(RUSAGE_SELF);
  state.counters["goal_MB"] = static_cast<double>(s.size) / (1024.0 * 1024.0) + 30;
}
BENCHMARK(BM_UpdaterDownloadAndVerify)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlThenMinisign(benchmark::State& state) {
  Setup& s = setup();
  const std::string out = s.work.file("curl-package.bin");
  const std::string curl_peak = s.work.file("curl-peak.txt");
  const std::string minisign_peak = s.work.file("minisign-peak.txt");
  double curl_mb = 0, minisign_mb = 0;
  for (auto _ : state) {
    auto fetched = update_testing::run_command({BROVANITE_OWN_PEAK, curl_peak, "curl", "-sS", "--fail",
                                                "--cacert", update_testing::test_pki().ca_file, "-o", out,
                                                s.server.url("/file/package.bin")});
    auto verified =
        update_testing::run_command({BROVANITE_OWN_PEAK, minisign_peak, "minisign", "-V", "-q", "-p",
                                     s.key.public_key_file(), "-x", s.signature_file, "-m", out});
    if (fetched.status != 0 || verified.status != 0) {
      state.SkipWithError(("curl or minisign failed: " + fetched.output + verified.output).c_str());
      return;
    }
    curl_mb = std::max(curl_mb, peak_file_mb(curl_peak));
    minisign_mb = std::max(minisign_mb, peak_file_mb(minisign_peak));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
  // Each program's own peak, not that of the benchmark that started it.
  state.counters["curl_peak_rss_MB"] = curl_mb;
  state.counters["minisign_peak_rss_MB"] = minisign_mb;
}
BENCHMARK(BM_CurlThenMinisign)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
