// windows.json is never left half written: a process saving in a loop is killed with SIGKILL at
// random moments, and two processes saving at once never leave one another's half-written file;
// every time the file on disk is one of the complete versions.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "src/windows/saved_file.h"
#include "src/windows/saved_text.h"
#include "tests/support/test_files.h"
#include "tests/windows/kill_records.h"

extern char** environ;

namespace {

using testing_support::read_file;

ino_t stat_inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Starts the program that saves `path` in a loop with names of `name_length` characters.
pid_t start_writer_loop(const std::string& path, const std::string& name_length) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(SAVED_WRITER_LOOP), const_cast<char*>(path.c_str()),
                  const_cast<char*>(name_length.c_str()), nullptr};
  if (::posix_spawn(&pid, SAVED_WRITER_LOOP, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Ends a saving program with SIGKILL; answers whether it was still saving until then.
bool kill_writer(pid_t pid) {
  if (::kill(pid, SIGKILL) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

// A windows.json in a folder of its own, first written with the saving program's first version.
struct SavedVersions {
  explicit SavedVersions(std::size_t name_length)
      : path(dir.file("windows.json")),
        length_arg(std::to_string(name_length)),
        version_a(brovanite::saved_text(kill_test_records('a', name_length))),
        version_b(brovanite::saved_text(kill_test_records('b', name_length))) {
    brovanite::write_saved(path, kill_test_records('a', name_length));
  }
  bool complete(const std::string& text) const { return text == version_a || text == version_b; }

  testing_support::TempDir dir{"bv-kill"};
  const std::string path;
  const std::string length_arg;
  const std::string version_a;
  const std::string version_b;
};

TEST(SavedFileUnderKill, IsAlwaysOneCompleteVersion) {
  // Long names make each save take long enough that many kills land in the middle of a write.
  const SavedVersions saved(64 * 1024);
  ASSERT_EQ(read_file(saved.path), saved.version_a);

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  int seen_b = 0;
  for (int round = 0; round < 50; ++round) {
    const pid_t pid = start_writer_loop(saved.path, saved.length_arg);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ASSERT_TRUE(kill_writer(pid)) << "the saving program ended by itself";

    const std::string now = read_file(saved.path);
    ASSERT_TRUE(saved.complete(now)) << "round " << round << ": windows.json holds " << now.size()
                                     << " bytes that are neither version";
    seen_b += now == saved.version_b;
  }
  // Informative only: how many rounds ended on the second version.
  std::cout << "rounds ending on the second version: " << seen_b << " of 50\n";
}

// Two shells on one data folder: both save all the time, and every read of windows.json, also
// after both were killed at once, finds one writer's complete text.
TEST(SavedFileUnderTwoWriters, IsAlwaysOneWritersCompleteText) {
  const SavedVersions saved(16 * 1024);
  const pid_t first = start_writer_loop(saved.path, saved.length_arg);
  const pid_t second = start_writer_loop(saved.path, saved.length_arg);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Read on until the writers have replaced the file many times (each save gives it a new
  // inode), not merely while they are still starting.
  int reads = 0;
  int incomplete = 0;
  int replacements = 0;
  ino_t inode = stat_inode(saved.path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((reads < 400 || replacements < 400) && std::chrono::steady_clock::now() < deadline) {
    const std::string now = read_file(saved.path);
    ++reads;
    incomplete += !saved.complete(now);
    const ino_t current = stat_inode(saved.path);
    replacements += current != inode;
    inode = current;
  }
  EXPECT_TRUE(kill_writer(first));
  EXPECT_TRUE(kill_writer(second));
  EXPECT_GE(replacements, 400) << "the writers hardly saved";
  EXPECT_EQ(incomplete, 0) << "reads of " << reads << " that found neither version";
  const std::string last = read_file(saved.path);
  EXPECT_TRUE(saved.complete(last)) << "after both were killed: " << last.size() << " bytes";
}

}  // namespace
