// The data folder, reading windows.json from disk, and replacing it through windows.json.tmp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "src/windows/registry.h"
#include "src/windows/saved_file.h"
#include "src/windows/saved_text.h"
#include "tests/support/test_files.h"

using namespace brovanite;
namespace fs = std::filesystem;

namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv runs, since the pointer from getenv may no longer be
    // valid afterwards. An unset variable is kept as nullopt, apart from one that is set but
    // empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that lives
    // through the call; the folder it makes has a name not used before.
    std::string tmpl = (fs::temp_directory_path() / "bv-windows-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error code forms are used because an exception leaving a destructor would end the test
    // program.
    std::error_code ec;
    // One test takes away the folder's write permission. Without giving it back first, the files
    // inside could not be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using testing_support::read_file;
using testing_support::write_file;

TEST(DataFolder, FollowsTheEnvironment) {
  EnvGuard env;
  // A value that is not empty is taken as it stands, and a relative one stays relative.
  env.set("BROVANITE_DATA_DIR", "rel/dir");
  EXPECT_EQ(data_folder(), "rel/dir");
  // An empty BROVANITE_DATA_DIR counts as unset, so the choice passes on to HOME, which goes
  // before USERPROFILE.
  env.set("BROVANITE_DATA_DIR", "");
  env.set("HOME", "/home/ann");
  env.set("USERPROFILE", "/profile");
  EXPECT_EQ(data_folder(), "/home/ann/.dunmoral/brovanite");
  // HOME follows another rule: set but empty, it still counts, and the result is a relative path.
  // Only an unset HOME lets USERPROFILE have its turn, then TMPDIR, and last the fixed /tmp.
  env.set("HOME", "");
  EXPECT_EQ(data_folder(), ".dunmoral/brovanite");
  env.set("HOME", std::nullopt);
  EXPECT_EQ(data_folder(), "/profile/.dunmoral/brovanite");
  env.set("USERPROFILE", std::nullopt);
  env.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(data_folder(), "/var/tmp/.dunmoral/brovanite");
  env.set("BROVANITE_DATA_DIR", std::nullopt);
  env.set("TMPDIR", std::nullopt);
  EXPECT_EQ(data_folder(), "/tmp/.dunmoral/brovanite");
}

TEST(LoadSaved, MissingOrBadFileGivesTheDefaultMainAndWritesNothing) {
  TempDir dir;
  const std::vector<Win> bare{Win{"main", "", "", std::nullopt}};
  const std::string missing_folder = dir / "not-yet";
  EXPECT_EQ(load_saved(missing_folder + "/windows.json"), bare);
  EXPECT_FALSE(fs::exists(missing_folder)) << "reading never creates the folder";

  const std::string path = dir / "windows.json";
  // This text is well formed and has a usable record; only its version, 2, leads to the default.
  // The space "x" would show up in the result if the record were taken.
  const std::string v2 = "{\"v\":2,\"windows\":[{\"label\":\"main\",\"space\":\"x\"}]}";
  write_file(path, v2);
  EXPECT_EQ(load_saved(path), bare);
  EXPECT_EQ(read_file(path), v2) << "loading never rewrites the file";

  // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the text is not valid
  // UTF-8.
  write_file(path, "{\"v\":1,\"windows\":[{\"label\":\"main\",\"space\":\"\xc3\"}]}");
  EXPECT_EQ(load_saved(path), bare);
  EXPECT_EQ(load_saved(dir / ""), bare) << "a folder is not a file";
}

// Runs `load_saved(path)` in a child process, so that a read that never ends or grows without
// limit fails the test instead of stopping the test program. Answers whether it gave the default
// main record alone within the time limit.
bool loads_the_default_in_a_child(const std::string& path) {
  // The child's exit code carries the answer: 0 for the default record alone, 1 for another
  // result, 2 for an exception. It leaves through _exit, which skips the exit handlers and stream
  // buffers copied from the parent.
  const pid_t pid = ::fork();
  if (pid == 0) {
#ifndef __SANITIZE_ADDRESS__
    // Limits the child's address space to 1 GiB, so that a read that keeps growing soon fails to
    // allocate. AddressSanitizer reserves far more address space than that for itself, so the
    // limit is not set in such builds.
    const rlimit memory{1UL << 30, 1UL << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    // Nothing may leave this block: the child must never go on with the test program.
    try {
      const bool bare = load_saved(path) == std::vector<Win>{Win{"main", "", "", std::nullopt}};
      ::_exit(bare ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  if (pid < 0) return false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With WNOHANG the call answers 0 while the child still runs, so the loop looks every 10 ms for
  // up to 20 seconds. A child past the deadline is killed and then waited for, so that no zombie
  // remains.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal counts as a failure, just like the exit codes 1 and 2.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LoadSaved, OnlyARegularFileOfBoundedSizeIsRead) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, which is why this case runs
  // in the child with its time limit.
  const std::string fifo = dir / "windows.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(loads_the_default_in_a_child(fifo)) << "a FIFO nobody writes to";
  EXPECT_TRUE(loads_the_default_in_a_child("/dev/zero")) << "a device without end";
  const std::string huge = dir / "huge.json";
  write_file(huge, "");
  // Growing an empty file sets its size to one byte over the bound without the test having to
  // write that much data.
  fs::resize_file(huge, kMaxSavedFileBytes + 1);
  EXPECT_TRUE(loads_the_default_in_a_child(huge)) << "a file over the size bound";

  // A symbolic link to a regular file is read as that file.
  const std::vector<Win> records{Win{"main", "personal", "", Bounds{1, 2, 1440, 900}}};
  write_saved(dir / "real.json", records);
  ASSERT_EQ(::symlink((dir / "real.json").c_str(), (dir / "link.json").c_str()), 0);
  EXPECT_EQ(load_saved(dir / "link.json"), records);
}

TEST(WriteSaved, CreatesTheFolderAndReadsBackTheSameRecords) {
  TempDir dir;
  const std::string path = dir / "a/b/windows.json";
  // The records cover what is easily lost on the way through text: quotes, a line break and a
  // non-ASCII letter in a name, missing bounds, negative zero, and numbers large or small enough
  // to need an exponent.
  std::vector<Win> records{Win{"main", "personal", "Caf\u00e9 \"1\"\n", Bounds{-7.5, 0.1, 1440, 900}},
                           Win{"w2", "work", "", std::nullopt},
                           Win{"w3", "home", "", Bounds{1e16, -0.0, 1e-7, 3}}};
  write_saved(path, records);
  EXPECT_EQ(read_file(path), saved_text(records));
  // The temporary file has become windows.json by the rename, so nothing is left under its own
  // name.
  EXPECT_FALSE(fs::exists(saved_temp_path(path)));
  EXPECT_EQ(saved_temp_path(path), dir / "a/b/windows.json.tmp");
  EXPECT_EQ(load_saved(path), records);
}

TEST(WriteSaved, AFailedWriteLeavesThePreviousFileWhole) {
  TempDir dir;
  const std::string path = dir / "windows.json";
  const std::vector<Win> old_records{Win{"main", "old", "", std::nullopt}};
  const std::vector<Win> new_records{Win{"main", "new", "", std::nullopt}};
  write_saved(path, old_records);
  const std::string old_text = read_file(path);

  // A full disk: the temporary file is the full device, so every write fails.
  ASSERT_EQ(::symlink("/dev/full", saved_temp_path(path).c_str()), 0);
  // The write follows the link to /dev/full, where it fails with "no space left". The rename must
  // then not happen, or windows.json would be replaced by the link.
  write_saved(path, new_records);
  EXPECT_EQ(read_file(path), old_text);
  // Removes the link itself, not the device it points to, and does not complain if the name is
  // already gone.
  fs::remove(saved_temp_path(path));

  // The temporary file cannot be created.
  fs::create_directory(saved_temp_path(path));
  // A folder now stands at the temporary path, so it cannot be opened for writing. This fails one
  // step earlier than the full disk, with the same result for windows.json.
  write_saved(path, new_records);
  EXPECT_EQ(read_file(path), old_text);
  fs::remove(saved_temp_path(path));

  // The next save goes through again, over the leftover state.
  write_saved(path, new_records);
  EXPECT_EQ(load_saved(path), new_records);
}

TEST(WriteSaved, AFailedRenameLeavesTheTemporaryFileBeside) {
  TempDir dir;
  const std::string path = dir / "windows.json";
  fs::create_directories(path + "/occupied");  // windows.json is a folder that is not empty
  // A file cannot be renamed over a folder, so the save fails at its last step. By then the
  // temporary file already holds the full text, and it stays.
  write_saved(path, {Win{"main", "", "", std::nullopt}});
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(read_file(saved_temp_path(path)), saved_text({Win{"main", "", "", std::nullopt}}));
}

TEST(WriteSaved, AReadOnlyFolderChangesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  const std::string path = dir / "windows.json";
  write_saved(path, {Win{"main", "old", "", std::nullopt}});
  const std::string old_text = read_file(path);
  // The first save has to come before this. Creating or renaming a file needs write permission on
  // the folder, so the second save can do neither.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  write_saved(path, {Win{"main", "new", "", std::nullopt}});
  EXPECT_EQ(read_file(path), old_text);
}

TEST(WindowRegistry, SavesWriteTheRecordsAndTheExitSaveSetsExiting) {
  TempDir dir;
  auto registry = make_windows(dir / "windows.json", {Win{"main", "", "", std::nullopt}});
  EXPECT_EQ(registry->last_focused, "main");
  EXPECT_TRUE(registry->space_list.empty());
  EXPECT_FALSE(registry->host_url);
  EXPECT_FALSE(registry->exiting);

  // An ordinary save leaves the exiting flag alone; only the exit save below sets it.
  save_windows(*registry);
  EXPECT_FALSE(registry->exiting);
  EXPECT_EQ(load_saved(registry->path), registry->wins);

  save_windows_for_exit(*registry);
  EXPECT_TRUE(registry->exiting);
  // This record is added after the first exit save, so it reaches the file only if a set flag does
  // not hold back a later exit save.
  registry->wins.push_back(Win{"w2", "work", "", Bounds{1, 2, 300, 400}});
  save_windows_for_exit(*registry);
  EXPECT_TRUE(registry->exiting);
  EXPECT_EQ(load_saved(registry->path), registry->wins) << "the second exit save writes again";
}

TEST(WindowRegistry, AHolderThatEndsAbnormallyLeavesTheLockUsable) {
  TempDir dir;
  auto registry = make_windows(dir / "windows.json", {Win{"main", "", "", std::nullopt}});
  try {
    // The guard is destroyed while the exception unwinds, which unlocks the mutex. The record
    // added under it stays, so the save below writes two.
    std::lock_guard lock(registry->mutex);
    registry->wins.push_back(Win{"w2", "work", "", std::nullopt});
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  save_windows(*registry);  // would block forever if the lock had stayed held
  EXPECT_EQ(load_saved(registry->path).size(), 2u);
}

}  // namespace
