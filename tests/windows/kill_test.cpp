// windows.json is never left half written: a process saving in a loop is killed with SIGKILL at
// random moments, and every time the file on disk is one of the complete versions.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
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
    const pid_t pid = start_writer_loop(path, length_arg);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ASSERT_TRUE(kill_writer(pid)) << "the saving program ended by itself";

    const std::string now = read_file(path);
    ASSERT_TRUE(now == version_a || now == version_b)
        << "round " << round << ": windows.json holds " << now.size() << " bytes that are neither version";
    seen_b += now == version_b;
  }
  // Informative only: how many rounds ended on the second version.
  std::cout << "rounds ending on the second version: " << seen_b << " of 50\n";
  fs::remove_all(dir);
}

// Two shells on one data folder: both save all the time, and every read of windows.json, also
// after both were killed at once, finds one writer's complete text.
TEST(SavedFileUnderTwoWriters, IsAlwaysOneWritersCompleteText) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "bv-two-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const std::string path = (dir / "windows.json").string();
  const std::size_t name_length = 16 * 1024;
  const std::string version_a = brovanite::saved_text(kill_test_records('a', name_length));
  const std::string version_b = brovanite::saved_text(kill_test_records('b', name_length));
  brovanite::write_saved(path, kill_test_records('a', name_length));

  const std::string length_arg = std::to_string(name_length);
  const pid_t first = start_writer_loop(path, length_arg);
  const pid_t second = start_writer_loop(path, length_arg);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Read on until the writers have replaced the file many times (each save gives it a new
  // inode), not merely while they are still starting.
  int reads = 0;
  int incomplete = 0;
  int replacements = 0;
  ino_t inode = stat_inode(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((reads < 400 || replacements < 400) && std::chrono::steady_clock::now() < deadline) {
    const std::string now = read_file(path);
    ++reads;
    incomplete += now != version_a && now != version_b;
    const ino_t current = stat_inode(path);
    replacements += current != inode;
    inode = current;
  }
  EXPECT_TRUE(kill_writer(first));
  EXPECT_TRUE(kill_writer(second));
  EXPECT_GE(replacements, 400) << "the writers hardly saved";
  EXPECT_EQ(incomplete, 0) << "reads of " << reads << " that found neither version";
  const std::string last = read_file(path);
  EXPECT_TRUE(last == version_a || last == version_b)
      << "after both were killed: " << last.size() << " bytes";
  fs::remove_all(dir);
}

}  // namespace
