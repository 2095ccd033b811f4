/*
 * Checks the semantic version parser, printer and comparison against fixed tables. Text goes
 * through semver_parse, and the parts that come back are printed again, read field by field or
 * compared in pairs. The comparison test builds its operands with the helper v(), so a version
 * that does not parse is reported there and not as a wrong order.
 */
#include "platform/base/semver.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SemverParse, FollowsTheGrammar) {
  const char* valid[] = {
      "0.0.0",
      "0.8.4",
      "1.2.3",
      "10.20.30",
      "1.1.2-prerelease+meta",
      "1.1.2+meta",
      "1.1.2+meta-valid",
      "1.0.0-alpha",
      "1.0.0-beta",
      "1.0.0-alpha.beta",
      "1.0.0-alpha.beta.1",
      "1.0.0-alpha.1",
      "1.0.0-alpha0.valid",
      "1.0.0-alpha.0valid",
      "1.0.0-rc.1+build.1",
      "2.0.0-rc.1+build.123",
      "1.2.3-beta",
      "10.2.3-DEV-SNAPSHOT",
      "1.2.3-SNAPSHOT-123",
      "2.0.0+build.1848",
      "2.0.1-alpha.1227",
      "1.0.0-alpha+beta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
      "1.2.3----R-S.12.9.1--.12+meta",
      "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
      "18446744073709551615.0.0",
      "1.0.0-0A.is.legal",
      "1.0.0+001",  // leading zeros are fine in build metadata
  };
  // Printing must give back the exact input, so a parser that dropped an empty-looking identifier
  // such as the one in "--." or normalised "+001" to "+1" would fail here. The largest major
  // number, 18446744073709551615, is 2^64-1; one more is in the invalid table.
  for (const char* text : valid) {
    Result<Semver> v = semver_parse(text);
    ASSERT_TRUE(v) << text << ": " << v.error().message;
    EXPECT_EQ(semver_display(*v), text);
  }
  const char* invalid[] = {
      "",
      "1",
      "1.2",
      "0.8",
      "1.2.3-",
      "1.2.3-+",
      "1.2.3-+123",
      "+invalid",
      "-invalid",
      "alpha",
      "1.2.3.DEV",
      "1.2-SNAPSHOT",
      "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
      "01.1.1",
      "1.01.1",
      "1.1.01",
      "1.2.3-0123",
      "1.2.3-0123.0123",
      "1.1.2+.123",
      "1.0.0-alpha_beta",
      "1.0.0-alpha..",
      "1.0.0-alpha..1",
      "1.0.0-alpha...1",
      "1.0.0+",
      "1.0.0+a..b",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1.2.3\n",
      "18446744073709551616.0.0",
      "1.2.3-\xC3\xA9",
      "9.8.7+meta+meta",
      "1.-2.3",
      "1..3",
  };
  for (const char* text : invalid) {
    Result<Semver> v = semver_parse(text);
    // PrintToString quotes and escapes the text, so a trailing space or line break shows in the
    // failure message.
    EXPECT_FALSE(v) << testing::PrintToString(std::string(text));
    if (!v) {
      EXPECT_FALSE(v.error().message.empty());
    }
  }
}

TEST(SemverParse, FillsTheParts) {
  Result<Semver> v = semver_parse("1.22.333-rc.1+b.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"b", "7"}));
  EXPECT_EQ(semver_parse("0.8").error().message, "unexpected end of input after minor version number");
}

// ASSERT_ macros need a function that returns void, so this records a failure with EXPECT_TRUE and
// falls back to an empty Semver.
Semver v(const char* text) {
  Result<Semver> r = semver_parse(text);
  EXPECT_TRUE(r) << text;
  return r.value_or(Semver{});
}

TEST(SemverCompare, OrdersByPrecedence) {
  // Each is lower than the next.
  const char* ordered[] = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "2.0.0",
      "2.1.0",       "2.1.1",         "2.1.10",
      "10.0.0",
  };
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      // Every pair is tried in both directions and against itself, and the result must be exactly
      // -1, 0 or 1. For i=4 and j=5, beta.2 against beta.11 must give -1: numeric identifiers
      // compare as numbers, while as text "11" would come first.
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(semver_compare(v(ordered[i]), v(ordered[j])), expected) << ordered[i] << " vs " << ordered[j];
    }
  }
  EXPECT_EQ(semver_compare(v("1.0.0+a"), v("1.0.0+b")), 0);
  EXPECT_EQ(semver_compare(v("1.0.0-1+x"), v("1.0.0-1")), 0);
  // Both identifiers are above 2^64-1, so the order must hold for numbers that fit no 64-bit
  // integer. Plain text order would put the one starting with 9 last.
  EXPECT_LT(semver_compare(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000")), 0);
  EXPECT_LT(semver_compare(v("1.0.0-999"), v("1.0.0-a")), 0);
  EXPECT_LT(semver_compare(v("1.0.0-B"), v("1.0.0-a")), 0);  // ASCII order
}

}  // namespace
}  // namespace platform
