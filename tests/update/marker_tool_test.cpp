// packaging/set-package-kind on a built program: the program then reads the kind it was marked with.
#include <gtest/gtest.h>

#include <filesystem>

#include "update_testkit.h"

namespace {

// Marks a copy of the probe program with one packaging kind after another and runs it each time to
// see what it reads back. Working on a copy keeps the built probe unmarked for the next run. Each
// marking has to replace the one before it, and "none" has to remove it again.
TEST(SetPackageKind, TheMarkedProgramReadsItsKind) {
  update_testing::TempDir dir;
  const std::string program = dir.file("probe");
  std::filesystem::copy_file(BROVANITE_MARKER_PROBE, program);
  auto run = [&] { return update_testing::run_command({program}).output; };
  auto mark = [&](const std::string& kind) {
    return update_testing::run_command(
        {update_testing::python_program(), BROVANITE_SET_PACKAGE_KIND, program, kind});
  };
  EXPECT_EQ(run(), "none\n");
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"deb", "DEB"}, {"rpm", "RPM"}, {"appimage", "APP"}, {"msi", "MSI"}, {"nsis", "NSS"}};
  for (const auto& [kind, letters] : kinds) {
    const auto marked = mark(kind);
    ASSERT_EQ(marked.status, 0) << marked.output;
    EXPECT_EQ(run(), kind + "\n");
    // Passed in place of a kind, "--show" prints the stored three letters, not the kind's name:
    // "APP" for appimage.
    EXPECT_EQ(mark("--show").output, letters + "\n");
  }
  ASSERT_EQ(mark("none").status, 0);
  EXPECT_EQ(run(), "none\n");

  const auto bad = mark("snap");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find("unknown packaging kind"), std::string::npos);
  update_testing::write_file(dir.file("not-a-program"), "hello");
  EXPECT_NE(update_testing::run_command({update_testing::python_program(), BROVANITE_SET_PACKAGE_KIND,
                                         dir.file("not-a-program"), "deb"})
                .status,
            0);
}

}  // namespace
