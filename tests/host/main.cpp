// brovanite-test-host: a scriptable stand-in for the real host, started by the shell in component
// and end-to-end tests. It plays its steps in order (see script.h) while a thread of its own reads
// its standard input from the start. The end of that input is acted on only when the steps are
// done, or while a wait step can no longer be met: the host then exits 0, or, after
// "ignore-stdin-end", keeps running until it is killed. "exit CODE" ends it at once.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/input.h"
#include "tests/host/output.h"
#include "tests/host/script.h"

extern char** environ;

namespace test_host {
namespace {

bool ignore_stdin_end = false;

[[noreturn]] void fail_step(const std::string& message) {
  write_all(STDERR_FILENO, "brovanite-test-host: " + message + "\n");
  _exit(2);
}

// The host's input is over (or will never be seen to end): a real host exits now; one that
// ignores the end of its input runs until it is killed.
[[noreturn]] void finish() {
  if (ignore_stdin_end) {
    for (;;) pause();
  }
  _exit(0);
}

void record_environment(const std::string& path) {
  std::string contents;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    contents.append(*entry);
    contents.push_back('\0');
  }
  // Written whole and then renamed, so a test that waits for the file never reads half of it.
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out.flush()) fail_step("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) fail_step("cannot rename " + temporary);
}

void run(const Step& step) {
  switch (step.kind) {
    case StepKind::kOut:
      return write_all(STDOUT_FILENO, step.text + "\n");
    case StepKind::kErr:
      return write_all(STDERR_FILENO, step.text + "\n");
    case StepKind::kRawOut:
      return write_all(STDOUT_FILENO, step.text);
    case StepKind::kRawErr:
      return write_all(STDERR_FILENO, step.text);
    case StepKind::kReady:
      return write_all(STDOUT_FILENO, "BROVANITE_READY " + step.text + "\n");
    case StepKind::kSend:
      return write_all(STDOUT_FILENO, "BROVANITE_SHELL " + step.text + "\n");
    case StepKind::kWaitLine:
    case StepKind::kWaitContains: {
      LineMatch match = step.kind == StepKind::kWaitLine ? LineMatch::kPrefix : LineMatch::kContains;
      if (wait_for_line(match, step.text) == WaitResult::kInputEnded) finish();
      return;
    }
    case StepKind::kSleep:
      std::this_thread::sleep_for(std::chrono::milliseconds(step.number));
      return;
    case StepKind::kExit:
      _exit(static_cast<int>(step.number));
    case StepKind::kIgnoreStdinEnd:
      ignore_stdin_end = true;
      return;
    case StepKind::kStopReading:
      return stop_reading_input();
    case StepKind::kPauseReading:
      return pause_reading_input(std::chrono::milliseconds(step.number));
    case StepKind::kCloseOut:
      close(STDOUT_FILENO);
      return;
    case StepKind::kSendRequests:
      return write_requests(STDOUT_FILENO, step.number);
    case StepKind::kFlood:
      return write_numbered_lines(STDOUT_FILENO, "line", step.number);
    case StepKind::kFloodErr:
      return write_numbered_lines(STDERR_FILENO, "line", step.number);
    case StepKind::kLongLine:
      return write_long_line(STDOUT_FILENO, step.number);
    case StepKind::kRecordEnv:
      return record_environment(step.text);
    case StepKind::kRecordInput:
      if (auto recorded = record_input_to(step.text); !recorded) fail_step(recorded.error());
      return;
  }
}

}  // namespace
}  // namespace test_host

int main(int argc, char** argv) {
  // A reader that went away must not kill the host: its writes simply fail.
  signal(SIGPIPE, SIG_IGN);
  auto script = test_host::load_script(std::vector<std::string>(argv + 1, argv + argc));
  if (!script) test_host::fail_step(script.error());

  test_host::start_reading_input();
  for (const test_host::Step& step : *script) test_host::run(step);
  if (!test_host::ignore_stdin_end) test_host::wait_for_input_end();
  test_host::finish();
}
