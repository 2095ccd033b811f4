// Saving windows.json with 12 records (text built, temporary file written, renamed), the window
// event handler on a move (the record is updated in memory and no file is touched), and one
// "open-window" request with 1 and with 1,000 windows open (headless): the request's own window
// work costs the same either way; what grows is only the save and the titles, one per record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "src/windows/creation.h"
#include "src/windows/events.h"
#include "src/windows/host_flows.h"
#include "src/windows/registry.h"
#include "src/windows/saved_file.h"
#include "src/windows/saved_text.h"
#include "tests/support/test_app.h"

namespace {

using namespace brovanite;
namespace fs = std::filesystem;

std::vector<Win> twelve_records() {
  std::vector<Win> records;
  for (int i = 1; i <= 12; ++i) {
    records.push_back(Win{i == 1 ? "main" : "w" + std::to_string(i), "space-" + std::to_string(i),
                          i % 3 == 0 ? "Notes \u2014 " + std::to_string(i) : "",
                          Bounds{100.5 + i * 28, 80.25 + i * 28, 1440, 900.5}});
  }
  return records;
}

fs::path make_temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "bv-bench-XXXXXX").string();
  return ::mkdtemp(tmpl.data());
}

// The registry's application on the headless backend, its main window created at set-up.
std::unique_ptr<testing_support::TestApp> start_with_main_window(std::shared_ptr<Windows> registry) {
  platform::AppBuilder builder;
  builder.manage_shared(std::move(registry));
  builder.set_setup([](const platform::AppHandle& app) -> platform::Status {
    auto main = create_main_window(app);
    if (!main) return std::unexpected(main.error());
    return {};
  });
  return testing_support::TestApp::start(std::move(builder));
}

void BM_SavedText12(benchmark::State& state) {
  const auto records = twelve_records();
  for (auto _ : state) benchmark::DoNotOptimize(saved_text(records));
}
BENCHMARK(BM_SavedText12)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_Save12(benchmark::State& state) {
  const fs::path dir = make_temp_dir();
  const std::string path = (dir / "windows.json").string();
  const auto records = twelve_records();
  for (auto _ : state) write_saved(path, records);
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  fs::remove_all(dir);
}
BENCHMARK(BM_Save12)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MoveEvent(benchmark::State& state) {
  const fs::path dir = make_temp_dir();
  auto registry = make_windows((dir / "windows.json").string(), twelve_records());
  auto t = start_with_main_window(registry);
  platform::Window main = *platform::webview_window_by_label(t->app, "main");
  // The handler runs on the main thread, as window events do.
  t->on_main([&] {
    platform::WindowEvent event;
    event.kind = platform::WindowEventKind::Moved;
    for (auto _ : state) handle_window_event(t->app, main, "main", event);
  });
  state.counters["file_writes"] = fs::exists(registry->path) ? 1 : 0;
  t.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_MoveEvent)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// A new window for a new space, asked for from a request thread as the host's "open-window" is,
// with `state.range(0)` windows open (main included). The window is closed again, untimed, so
// that every round starts from the same windows.
void BM_OpenWindow(benchmark::State& state) {
  const fs::path dir = make_temp_dir();
  auto registry = make_windows((dir / "windows.json").string(), {Win{"main", "", "", std::nullopt}});
  registry->host_url = "http://127.0.0.1:4630/";
  auto t = start_with_main_window(registry);
  for (std::int64_t i = 1; i < state.range(0); ++i) {
    (void)open_space_window(t->app, "space-" + std::to_string(i), "main");
  }
  for (auto _ : state) {
    const platform::Json reply = open_space_window(t->app, "new-space", "main");
    state.PauseTiming();
    if (!reply.contains("opened")) {
      state.SkipWithError(reply.dump().c_str());
      break;
    }
    t->backend->user_close(reply["opened"].get<std::string>());
    state.ResumeTiming();
  }
  state.counters["windows"] = static_cast<double>(platform::webview_windows(t->app).size());
  t.reset();
  fs::remove_all(dir);
}
// Each round retitles every window, and the headless backend keeps every title in its trace: a
// fixed number of rounds keeps that memory bounded.
BENCHMARK(BM_OpenWindow)
    ->Arg(1)
    ->Arg(1000)
    ->Iterations(200)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
