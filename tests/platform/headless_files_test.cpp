// The headless backend's file interface, as outside tests use it: a program started with a trace
// and a control file is closed through the control file and reports it in the trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/json.h"
#include "tests/support/test_app.h"

namespace fs = std::filesystem;

// Forks the demo with both file paths in its environment and then acts as the outside program. It
// waits for the window in the trace, appends a close command to the control file and waits for the
// child to end. The trace is parsed only after the child has been reaped, so its last two lines
// are final: the window closed, then exit with code 0.
TEST(HeadlessFiles, CloseThroughTheControlFileIsTracedThenTheProgramExits) {
  const char* build = std::getenv("BROVANITE_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  // The process id keeps runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("bv-headless-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path trace = dir / "trace.jsonl", control = dir / "control.jsonl";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("BROVANITE_HEADLESS_TRACE", trace.c_str(), 1);
    ::setenv("BROVANITE_HEADLESS_CONTROL", control.c_str(), 1);
    std::string exe = std::string(build) + "/tests/headless-demo";
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto read_trace = [&] {
    std::ifstream in(trace);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  ASSERT_TRUE(testing_support::eventually([&] { return read_trace().find("window-created") != std::string::npos; }));
  {
    std::ofstream out(control, std::ios::app);
    out << R"({"do": "close", "label": "main"})" << "\n";
  }
  int status = 0;
  // Polling with WNOHANG turns a program that never exits into a failed assertion instead of a
  // blocked test.
  ASSERT_TRUE(testing_support::eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<platform::Json> lines;
  std::istringstream in(read_trace());
  for (std::string line; std::getline(in, line);) lines.push_back(*platform::json_parse(line));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0]["ev"], "window-created");
  EXPECT_EQ(lines[0]["url"], "brovanite-app://localhost/index.html");
  EXPECT_EQ(lines[0]["centred"], true);
  // The demo asks for a centred window and gives no position.
  EXPECT_TRUE(lines[0]["x"].is_null());
  EXPECT_EQ(lines[lines.size() - 2], (platform::Json{{"ev", "closed"}, {"label", "main"}}));
  EXPECT_EQ(lines.back(), (platform::Json{{"ev", "exit"}, {"code", 0}}));
  fs::remove_all(dir);
}
