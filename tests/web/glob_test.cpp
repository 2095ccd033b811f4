/*
 * Checks the glob matcher in the two steps its callers take: a pattern is compiled, which may
 * fail, and the result is then matched against a whole text. A table pins the syntax, from stars
 * and classes to escapes and letter case. The remaining tests pin what does not compile, what
 * happens to text that is not UTF-8, and how the matcher copes with many stars.
 */
#include "platform/web/glob.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(GlobPattern, MatchesAsTheSyntaxSays) {
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "anything/at all", true},
      {"w*", "w2", true},
      {"w*", "pdf-1", false},
      {"pdf*", "pdf-1", true},
      {"https://*", "https://example.com/a?b#c", true},
      {"https://*", "http://example.com", false},
      {"https://*", "xhttps://example.com", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"mailto:*", "MAILTO:someone@example.com", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.png", "x.png.txt", false},
      {"**x", "abcx", true},
      {"?", "é", true},
      {"??", "é", false},
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"w[!0-9]", "wx", true},
      {"w[!0-9]", "w7", false},
      {"[]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " against " << c.text;
  }
}

TEST(GlobPattern, BadPatternsDoNotCompile) {
  // Each pattern breaks in its own way: a class left open, an escape with nothing after it, a
  // range that runs backwards, and a byte that cannot occur in UTF-8.
  for (const char* bad : {"[abc", "abc\\", "[z-a]", "\xff"}) {
    EXPECT_FALSE(GlobPattern::compile(bad)) << bad;
  }
}

TEST(GlobPattern, TextThatIsNotUtf8MatchesNothing) {
  auto any = GlobPattern::compile("*");
  ASSERT_TRUE(any);
  // The text ends in a lead byte without its continuation byte, so even a lone star must refuse
  // it.
  EXPECT_FALSE(any->matches("https://x\xc3"));
  EXPECT_FALSE(any->matches("\xed\xa0\x80"));  // a surrogate
}

TEST(GlobPattern, ManyStarsStayFast) {
  // A backtracking matcher would take exponential time here.
  auto pattern = GlobPattern::compile("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  EXPECT_FALSE(pattern->matches(std::string(4000, 'a')));
}

}  // namespace
}  // namespace platform
