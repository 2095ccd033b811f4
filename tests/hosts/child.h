// A child process for the hosts' tests: started with three pipes and extra environment
// variables, its output collected while the test waits for a condition with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace hosts_test {

struct Child {
  pid_t pid = -1;
  int in = -1;   // the child's standard input; -1 once closed
  int out = -1;  // -1 once the child's standard output has ended
  int err = -1;
  std::string out_text;  // everything read from the child's standard output so far
  std::string err_text;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // kills a child that still runs
};

/// Starts `program` with `args` and the test's environment plus `env` ("KEY=VALUE" entries,
/// replacing variables of the same name).
void start_child(Child& child, const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});

/// Reads the child's output until `done` holds, both outputs have ended, or `limit` has passed;
/// answers whether `done` holds.
bool pump_until(Child& child, const std::function<bool(const Child&)>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

/// Reads until the child's standard output holds `text`.
bool wait_for_output(Child& child, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

void close_input(Child& child);

/// Collects the rest of the output and waits for the child to end; answers its wait status, or
/// nothing when it still runs after `limit`.
std::optional<int> wait_for_exit(Child& child, std::chrono::milliseconds limit = std::chrono::seconds(10));

/// Whether the child still runs (it has not ended, or has ended and not been waited for yet).
bool is_running(Child& child);

/// Path of an executable in the build folder (BROVANITE_BUILD_DIR, set by CTest).
std::string built_program(const std::string& name);

/// A fresh, empty folder for one test's files.
std::string make_temp_folder();

using testing_support::read_file;

}  // namespace hosts_test
