/*
 * Exercises the file helpers on real files: replacing a file through a temporary one, reading
 * text, making folders, asking about paths, taking paths apart as strings, and owning descriptors.
 * The fixture gives its tests a fresh folder under /tmp and removes it afterwards, while the path
 * rules and descriptor tests run without it. Failures are provoked with real obstacles, such as a
 * folder where a file is expected, and some are compared with the system's own error text.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/text.h"

namespace platform {
namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bv-files-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // is copied to dir_ only afterwards.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  // ASSERT_* returns from the function it stands in, so a failure here ends put() and is recorded,
  // but the calling test goes on.
  static void put(const std::string& path, const std::string& bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(fd_write_all(fd.get(), bytes));
  }

  std::string dir_;
};

TEST_F(FilesTest, WriteFileReplaceSwapsInTheNewContent) {
  const std::string path = at("windows.json");
  const std::string tmp = at("windows.json.tmp");
  ASSERT_TRUE(write_file_replace(path, tmp, "first"));
  EXPECT_EQ(read_file_to_string(path).value_or("?"), "first");
  EXPECT_FALSE(path_exists(tmp));
  put(tmp, "a longer leftover from an earlier failed write");
  // The leftover is longer than the new text. Without emptying it, the result would read "seconder
  // leftover from an earlier failed write".
  ASSERT_TRUE(write_file_replace(path, tmp, "second"));
  EXPECT_EQ(read_file_to_string(path).value_or("?"), "second");  // the leftover was emptied first
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0111 covers the execute bits of owner, group and others; none may be set.
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(FilesTest, AFailedReplaceKeepsTheOldFile) {
  const std::string path = at("windows.json");
  ASSERT_TRUE(write_file_replace(path, at("windows.json.tmp"), "old"));

  // The temporary file cannot be created: its path is a folder.
  ASSERT_EQ(::mkdir(at("blocked.tmp").c_str(), 0755), 0);
  Status no_tmp = write_file_replace(path, at("blocked.tmp"), "new");
  ASSERT_FALSE(no_tmp);
  EXPECT_EQ(no_tmp.error().message, os_error_text(EISDIR));
  EXPECT_EQ(read_file_to_string(path).value_or("?"), "old");

  // The temporary file's folder does not exist.
  EXPECT_FALSE(write_file_replace(path, at("missing/windows.json.tmp"), "new"));
  EXPECT_EQ(read_file_to_string(path).value_or("?"), "old");

  // The rename fails (the target is a folder): the written temporary file stays beside it.
  const std::string target_dir = at("target");
  // The system refuses to rename a file onto a folder, so this fails only at the last step, after
  // the temporary file is complete.
  ASSERT_EQ(::mkdir(target_dir.c_str(), 0755), 0);
  put(at("target/inside"), "x");
  EXPECT_FALSE(write_file_replace(target_dir, at("target.tmp"), "new"));
  EXPECT_TRUE(path_is_dir(target_dir));
  EXPECT_EQ(read_file_to_string(at("target.tmp")).value_or("?"), "new");
}

TEST_F(FilesTest, ReadFileToStringFailsOnMissingUnreadableAndNonUtf8Files) {
  put(at("ok"), "caf\xC3\xA9\n");
  EXPECT_EQ(read_file_to_string(at("ok")).value_or("?"), "caf\xC3\xA9\n");
  put(at("empty"), "");
  EXPECT_EQ(read_file_to_string(at("empty")).value_or("?"), "");
  // The good start "ok" does not count: one invalid byte fails the whole read, with no partial
  // text.
  put(at("bad"), "ok\xFF");
  EXPECT_EQ(read_file_to_string(at("bad")).error().message, kInvalidUtf8Text);
  EXPECT_EQ(read_file_to_string(at("missing")).error().message, "No such file or directory (os error 2)");
  // Linux lets a folder be opened for reading and reports EISDIR only at the read.
  EXPECT_EQ(read_file_to_string(dir_).error().message, os_error_text(EISDIR));
  const std::string big(100'000, 'b');
  put(at("big"), big);
  EXPECT_EQ(read_file_to_string(at("big")).value_or("?"), big);
}

TEST_F(FilesTest, CreateDirAllMakesEveryMissingParent) {
  const std::string deep = at("a/b/c");
  ASSERT_TRUE(create_dir_all(deep));
  EXPECT_TRUE(path_is_dir(deep));
  EXPECT_TRUE(create_dir_all(deep));        // already there
  EXPECT_TRUE(create_dir_all(deep + "/"));  // trailing slash
  EXPECT_TRUE(create_dir_all(""));
  put(at("file"), "x");
  // mkdir answers EEXIST for a file as well as for a folder, so "already there" may count as
  // success only when it is a folder.
  EXPECT_FALSE(create_dir_all(at("file")));
  EXPECT_EQ(create_dir_all(at("file/sub")).error().message, os_error_text(ENOTDIR));
}

TEST_F(FilesTest, PathQueries) {
  put(at("f"), "x");
  EXPECT_TRUE(path_is_dir(dir_));
  EXPECT_FALSE(path_is_dir(at("f")));
  EXPECT_FALSE(path_is_dir(at("none")));
  EXPECT_TRUE(fs_metadata(at("f")));
  EXPECT_TRUE(path_exists(dir_));
  EXPECT_EQ(fs_metadata(at("none")).error().message, "No such file or directory (os error 2)");
  ASSERT_EQ(::symlink(at("none").c_str(), at("dangling").c_str()), 0);
  // The query follows the link, so a link whose target is missing does not exist.
  EXPECT_FALSE(path_exists(at("dangling")));
}

TEST(PathRules, JoinParentFileNameAndExtension) {
  EXPECT_EQ(path_join("a", "b"), "a/b");
  EXPECT_EQ(path_join("a/", "b"), "a/b");
  EXPECT_EQ(path_join("", "b"), "b");
  // An absolute second part replaces the first one.
  EXPECT_EQ(path_join("a", "/abs"), "/abs");
  EXPECT_EQ(path_join("/home/u", ".dunmoral"), "/home/u/.dunmoral");

  struct Parent {
    const char* path;
    std::optional<std::string> parent;
  };
  // An empty parent and no parent differ: a bare name has the parent "", while "/" and "" have
  // none. Doubled or trailing slashes and a trailing "." are skipped, but ".." counts as a part of
  // its own and is not resolved.
  const Parent parents[] = {
      {"/usr/bin/brovanite", "/usr/bin"},
      {"/brovanite", "/"},
      {"brovanite", ""},
      {"a/b/", "a"},
      {"a//b", "a"},
      {"a/b/.", "a"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"a/..", "a"},
  };
  for (const Parent& p : parents) EXPECT_EQ(path_parent(p.path), p.parent) << p.path;

  EXPECT_EQ(path_file_name("/a/windows.json"), "windows.json");
  EXPECT_EQ(path_file_name("a/b/"), "b");
  EXPECT_EQ(path_file_name("/"), "");
  EXPECT_EQ(path_file_name("a/.."), "");

  struct Ext {
    const char* name;
    bool has;
  };
  // A dot at the very start does not begin an extension, so ".bashrc" has none but ".a.b" has one.
  // A final dot counts, with an empty extension.
  const Ext exts[] = {{"a.json", true}, {".bashrc", false}, {".a.b", true}, {"noext", false},
                      {"a.", true},     {"..", false},      {".", false},   {"", false}};
  for (const Ext& e : exts) EXPECT_EQ(path_has_extension(e.name), e.has) << e.name;

  // Only what follows the last dot is replaced: "json" becomes "json.tmp" here, and "a.b.c"
  // becomes "a.b.x" below. A path without a file name comes back unchanged.
  EXPECT_EQ(path_with_extension("/d/windows.json", "json.tmp"), "/d/windows.json.tmp");
  EXPECT_EQ(path_with_extension("d/a.b.c", "x"), "d/a.b.x");
  EXPECT_EQ(path_with_extension("d/.hidden", "tmp"), "d/.hidden.tmp");
  EXPECT_EQ(path_with_extension("/", "tmp"), "/");
}

TEST(PathRules, TempDirAndExecutablePath) {
  const char* saved = std::getenv("TMPDIR");
  // Copied before the first setenv, which may invalidate the pointer from getenv.
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(temp_dir(), "/var/tmp/x");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_dir(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_dir(), "/tmp");
  if (old) ::setenv("TMPDIR", old->c_str(), 1);

  Result<std::string> exe = current_exe_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->starts_with("/"));
  // Ties the test to the name of its executable: renaming the base_tests binary breaks this line.
  EXPECT_EQ(path_file_name(*exe), "base_tests");
}

TEST(FdOwnership, ClosesOnDestructionAndHandsOverOnMove) {
  int raw = -1;
  {
    Fd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = a.get();
    Fd b = std::move(a);
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.get(), raw);
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  }
  // F_GETFD fails on a closed descriptor. This has to be checked before the next open, which takes
  // the lowest free number and may reuse this one.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
  Fd c(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // After release() the descriptor no longer belongs to `c`, so the test has to close it itself.
  const int released = c.release();
  EXPECT_FALSE(c.valid());
  EXPECT_NE(::fcntl(released, F_GETFD), -1);
  ::close(released);
}

}  // namespace
}  // namespace platform
