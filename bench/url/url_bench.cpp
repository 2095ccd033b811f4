// Parsing speed of the URL parser over the inputs of urltestdata.json (each with its base, as in
// the tests) and over a few addresses of the kinds the shell parses most: window pages and deep
// links. Reports URLs per second as items per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "tests/url/url_testdata.h"

namespace {

using platform::Url;
using platform::url_parse;

struct Input {
  std::string text;
  std::optional<Url> base;
};

std::vector<Input> load_inputs() {
  std::vector<Input> inputs;
  for (const std::string& path : brovanite::testing::url_testdata_candidates()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    auto cases = brovanite::testing::load_url_cases(path);
    if (!cases) break;
    for (auto& c : *cases) {
      Input in{.text = std::move(c.input), .base = std::nullopt};
      if (c.base) {
        auto base = url_parse(*c.base);
        if (!base) continue;  // such a case only checks that the base is refused
        in.base = std::move(*base);
      }
      inputs.push_back(std::move(in));
    }
    break;
  }
  return inputs;
}

const std::vector<Input>& testdata_inputs() {
  static const std::vector<Input> kInputs = load_inputs();
  return kInputs;
}

void run(benchmark::State& state, const std::vector<Input>& inputs) {
  if (inputs.empty()) {
    state.SkipWithError("urltestdata.json not found (set BROVANITE_SOURCE_DIR)");
    return;
  }
  for (auto _ : state) {
    for (const Input& in : inputs) {
      auto url = url_parse(in.text, in.base ? &*in.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(inputs.size()));
}

void BM_UrlTestData(benchmark::State& state) { run(state, testdata_inputs()); }
BENCHMARK(BM_UrlTestData);

void BM_ShellAddresses(benchmark::State& state) {
  static const std::vector<Input> kInputs = [] {
    std::vector<Input> v;
    for (const char* text : {"http://127.0.0.1:43117/", "http://localhost:43117/index.html?window=main",
                             "brovanite://space/abc?x=1", "https://www.dunmoral.com/updates/latest.json",
                             "brovanite://open/project/42#section-3"}) {
      v.push_back(Input{.text = text, .base = std::nullopt});
    }
    return v;
  }();
  run(state, kInputs);
}
BENCHMARK(BM_ShellAddresses);

}  // namespace

BENCHMARK_MAIN();
