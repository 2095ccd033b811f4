// windows.json is never left half written: a process saving in a loop is killed with SIGKILL at
// random moments, and every time the file on disk is one of the complete versions.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "src/windows/saved_file.h"
#include "src/windows/saved_text.h"
#include "tests/support/test_files.h"
#include "tests/windows/kill_records.h"

extern char** environ;

namespace {

using testing_support::read_file;

TEST(SavedFileUnderKill, IsAlwaysOneCompleteVersion) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "bv-kill-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const std::string path = (dir / "windows.json").string();
  // Long names make each save take long enough that many kills land in the middle of a write.
  const std::size_t name_length = 64 * 1024;
  const std::string version_a = brovanite::saved_text(kill_test_records('a', name_length));
  const std::string version_b = brovanite::saved_text(kill_test_records('b', name_length));
  brovanite::write_saved(path, kill_test_records('a', name_length));
  ASSERT_EQ(read_file(path), version_a);

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  const std::string length_arg = std::to_string(name_length);
  int seen_b = 0;
  for (int round = 0; round < 50; ++round) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(SAVED_WRITER_LOOP), const_cast<char*>(path.c_str()),
                    const_cast<char*>(length_arg.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, SAVED_WRITER_LOOP, nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving program ended by itself";

    const std::string now = read_file(path);
    ASSERT_TRUE(now == version_a || now == version_b)
        << "round " << round << ": windows.json holds " << now.size() << " bytes that are neither version";
    seen_b += now == version_b;
  }
  // Informative only: how many rounds ended on the second version.
  std::cout << "rounds ending on the second version: " << seen_b << " of 50\n";
  fs::remove_all(dir);
}

}  // namespace
