// The pure rules of the windows subsystem: labels, space identifiers, window addresses, the
// on-screen test and titles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "src/windows/creation.h"
#include "src/windows/events.h"
#include "src/windows/geometry.h"
#include "src/windows/registry.h"
#include "src/windows/titles.h"

using namespace brovanite;

namespace {

// The text is a std::string, not a char pointer, so that a case can hold an embedded NUL: the
// two-character text of 'w' and NUL would otherwise shrink to "w".
struct TextCase {
  std::string text;
  bool expected;
};

// A label is exactly "main" in lower case, or a lower-case 'w' followed by one to four ASCII
// digits. Leading zeros count as digits, so "w0000" passes with four while "w10000" fails with
// five.
TEST(WindowLabel, FollowsTheRule) {
  const TextCase cases[] = {
      {"main", true},      {"w1", true},
      {"w0", true},        {"w007", true},
      {"w0000", true},     {"w9999", true},
      {"w2", true},        {"", false},
      {"main ", false},    {"MAIN", false},
      {"Main", false},     {"main2", false},
      {"w", false},        {"w10000", false},
      {"w12345", false},   {"W2", false},
      {"wa", false},       {"w-1", false},
      {"w1a", false},      {" w1", false},
      {"w\u0661", false},  // an Arabic-Indic digit
      {"w1\u0661", false}, {std::string("w\0", 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_window_label(c.text), c.expected) << "'" << c.text << "'";
}

TEST(SpaceId, FollowsTheRule) {
  // An identifier has 1 to 80 characters, each an ASCII letter, a digit, '-' or '_'. The pair of
  // long texts sits on both sides of the upper bound: 80 passes, 81 fails.
  const TextCase cases[] = {
      {std::string(80, 'a'), true},
      {std::string(81, 'a'), false},
      {"-", true},
      {"_", true},
      {"7", true},
      {"work", true},
      {"Work-2_x", true},
      {"", false},
      {"my space", false},
      {"a.b", false},
      {"caf\u00e9", false},
      {"a/b", false},
      {"a?b", false},
      {"a&b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_space_id(c.text), c.expected) << "'" << c.text << "'";
}

TEST(WindowUrl, AddsTheLabelAndAValidSpace) {
  struct Case {
    std::string host;
    std::string label;
    std::optional<std::string> space;
    std::string expected;
  };
  // The separator is '&' as soon as the host address holds a '?' anywhere, even behind a '#', and
  // '?' otherwise. A space that fails the identifier rule is left out without an error and is
  // never escaped: "a%20b" fails because of its '%', so only the label is added.
  const Case cases[] = {
      {"http://127.0.0.1:4630/", "main", std::nullopt, "http://127.0.0.1:4630/?window=main"},
      {"http://127.0.0.1:4630/?a=1", "main", std::nullopt, "http://127.0.0.1:4630/?a=1&window=main"},
      {"http://h/#frag?x", "main", std::nullopt, "http://h/#frag?x&window=main"},
      {"http://h/", "w2", "work", "http://h/?window=w2&space=work"},
      {"http://h/?x", "w2", "work", "http://h/?x&window=w2&space=work"},
      {"http://h/", "w2", "my space", "http://h/?window=w2"},
      {"http://h/", "w2", std::string(81, 'a'), "http://h/?window=w2"},
      {"http://h/", "w2", "", "http://h/?window=w2"},
      {"http://h", "w3", "a%20b", "http://h?window=w3"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_url(c.host, c.label, c.space), c.expected) << c.host;
}

TEST(OnScreen, UsesTheMarginsOfEachMonitor) {
  const std::vector<MonitorRect> one{{0, 0, 1920, 1080}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, y;
    bool expected;
  };
  // For a monitor of 1920 by 1080 at the origin, x must lie strictly between 0 - 80 and 1920 - 80
  // = 1840. y may go up to 10 above the top, and must stay below 1080 - 40 = 1040. NaN in either
  // coordinate must answer false.
  const Case cases[] = {
      {-79, 0, true},    {-80, 0, false},  {0, -10, true},  {0, -10.5, false},
      {1839, 0, true},   {1840, 0, false}, {0, 1039, true}, {0, 1040, false},
      {-5000, 0, false}, {nan, 0, false},  {0, nan, false}, {100, 100, true},
  };
  for (const auto& c : cases) EXPECT_EQ(on_screen(c.x, c.y, one), c.expected) << c.x << "," << c.y;
  // Without a monitor no position is on screen.
  EXPECT_FALSE(on_screen(100, 100, {}));

  // A second monitor to the left, in logical pixels of its own.
  const std::vector<MonitorRect> two{{0, 0, 1920, 1080}, {-1280, 0, 1280, 720}};
  // The left monitor allows x from above -1360 to below -80, and y below 720 - 40 = 680. So y 600
  // passes and 700 fails; the main monitor would allow y 700 but not x -1200, as both coordinates
  // must fit the same monitor.
  EXPECT_TRUE(on_screen(-1200, 600, two));
  EXPECT_FALSE(on_screen(-1200, 700, two));
}

TEST(TitleRule, FollowsRecordsAndSpaces) {
  // Builds records from pairs of space and name, in that order. The first gets the label "main",
  // the next ones "w2", "w3" and so on.
  auto recs = [](std::vector<std::pair<std::string, std::string>> spaces_names) {
    std::vector<Win> out;
    int n = 1;
    for (auto& [space, name] : spaces_names) {
      out.push_back(Win{n == 1 ? "main" : "w" + std::to_string(n), space, name, std::nullopt});
      ++n;
    }
    return out;
  };
  // One record: plain, whatever its name and space.
  EXPECT_EQ(window_title(recs({{"work", "Notes"}}), 0, {{"work", "Work"}}), "Brovanite");

  // With two records and no names, the title depends on the space: an empty one reads "Personal",
  // a listed one takes the title of its first entry, even when that is empty, and an unlisted one
  // shows its identifier.
  auto two = recs({{"", ""}, {"work", ""}});
  EXPECT_EQ(window_title(two, 0, {{"work", "Work"}}), "Brovanite \u2014 Personal");
  EXPECT_EQ(window_title(two, 1, {{"work", "Work"}}), "Brovanite \u2014 Work");
  EXPECT_EQ(window_title(two, 1, {{"work", ""}}), "Brovanite \u2014 ");
  EXPECT_EQ(window_title(two, 1, {}), "Brovanite \u2014 work");
  EXPECT_EQ(window_title(two, 1, {{"work", "First"}, {"work", "Second"}}), "Brovanite \u2014 First");

  // A record's own name goes before the title of its space: "Notes" is shown although "work" is
  // listed as "Work".
  auto named = recs({{"personal", ""}, {"work", "Notes"}});
  EXPECT_EQ(window_title(named, 1, {{"work", "Work"}}), "Brovanite \u2014 Notes");
  EXPECT_EQ(window_title(named, 0, {}), "Brovanite \u2014 Personal");
  // A space list entry for "personal" wins over the built-in word.
  EXPECT_EQ(window_title(named, 0, {{"personal", "Home"}}), "Brovanite \u2014 Home");
}

TEST(LabelOrMain, FallsBackToMain) {
  EXPECT_EQ(label_or_main(std::nullopt), "main");
  EXPECT_EQ(label_or_main(std::string("w3")), "w3");
}

}  // namespace
