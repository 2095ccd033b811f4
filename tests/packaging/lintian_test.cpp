// Debian's own package checker on the package of this build tree: every error and warning it
// reports is something a Debian user or archive would trip over, whatever file it is about.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/packaging/deb_kit.h"

namespace package_testing {
namespace {

TEST(DebPackageCheck, LintianReportsNoErrorOrWarning) {
  const Outcome found = run({"sh", "-c", "command -v lintian"}, system_path());
  ASSERT_EQ(found.status, 0) << "lintian is not installed (scripts/install-deps.sh installs it)";

  TempDir out("brovanite-lintian");
  std::string log;
  const auto deb = make_deb(tree().build, out.path(), log);
  ASSERT_TRUE(deb) << "make-deb.sh failed:\n" << log;

  // Informational and pedantic notes are left out; so is the note that lintian runs as root.
  const Outcome checked =
      run({"lintian", "--fail-on", "error,warning", "--no-tag-display-limit", *deb}, system_path(), 600s);
  std::string reported;
  std::istringstream lines(checked.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("E: ") || line.starts_with("W: ")) reported += line + "\n";
  }
  EXPECT_EQ(reported, "") << "lintian on " << *deb << ":\n" << checked.output;
  EXPECT_EQ(checked.status, 0) << checked.output;
}

}  // namespace
}  // namespace package_testing
