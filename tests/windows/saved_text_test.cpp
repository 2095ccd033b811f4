// The exact bytes that windows.json is written with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/windows/saved_text.h"

using namespace brovanite;

namespace {

// Compares the text from saved_number, saved_string and saved_text with exact expected strings, so
// a changed digit, escape, space or line break fails. The number and string tests walk tables of
// single values, and the last two tests pass whole record lists. No state is shared, so the tests
// can run in any order.
TEST(SavedNumber, ShortestDigitsPlacedByExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  };
  // Plain digits are expected from 1e-5 up to just below 1e16, and an exponent outside that:
  // 0.00001 stays plain while 0.000001 becomes 1e-6. Whole values in plain form keep a ".0", but
  // 1e16 gives "1e+16" without one. NaN and the infinities become null, since JSON has no literal
  // for them.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100, "100.0"},
      {100.5, "100.5"},
      {0.1, "0.1"},
      {-8, "-8.0"},
      {1440, "1440.0"},
      {912.5, "912.5"},
      {120, "120.0"},
      {80.5, "80.5"},
      {-7.333333333333333, "-7.333333333333333"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.000123, "0.000123"},
      {0.000001, "1e-6"},
      {0.00000015, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.25e16, "1.25e+16"},
      {-1e16, "-1e+16"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3 * 1000, "666.6666666666666"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(saved_number(c.value), c.text) << c.text;
}

TEST(SavedNumber, ReadsBackExactly) {
  // Every written value reads back as the same double (checked on awkward values).
  const double values[] = {0.1,    1.0 / 3,           123.456,    1e-5, 9.999999999999999e-6,
                           1e21,   3.141592653589793, -1234.5678, 4.35, 1e15 + 0.5,
                           2.5e-5, 1.0000000000000002};
  for (double v : values) {
    std::string text = saved_number(v);
    // The comparison has no tolerance: losing the last digit of 1.0000000000000002 would read back
    // as 1 and fail. std::stod throws on text such as "null", so the list holds finite values
    // only.
    EXPECT_EQ(std::stod(text), v) << text;
  }
}

TEST(SavedString, FewestEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x0b\x1a", "\"\\u000b\\u001a\""},
      {"/\x7f", "\"/\x7f\""},
      {"caf\u00e9 \u2014 \U0001F600", "\"caf\u00e9 \u2014 \U0001F600\""},
  };
  for (const auto& c : cases) EXPECT_EQ(saved_string(c.in), c.out);
}

TEST(SavedText, ExampleFileByteForByte) {
  // The second record has no bounds, and its key must still appear, as null.
  std::vector<Win> records{
      Win{"main", "personal", "", Bounds{120, 80.5, 1440, 900}},
      Win{"w2", "work", "", std::nullopt},
  };
  // Key order and the two-space indent are fixed, with no newline after the last brace.
  const char* expected =
      "{\n"
      "  \"v\": 1,\n"
      "  \"windows\": [\n"
      "    {\n"
      "      \"label\": \"main\",\n"
      "      \"space\": \"personal\",\n"
      "      \"name\": \"\",\n"
      "      \"bounds\": {\n"
      "        \"x\": 120.0,\n"
      "        \"y\": 80.5,\n"
      "        \"w\": 1440.0,\n"
      "        \"h\": 900.0\n"
      "      }\n"
      "    },\n"
      "    {\n"
      "      \"label\": \"w2\",\n"
      "      \"space\": \"work\",\n"
      "      \"name\": \"\",\n"
      "      \"bounds\": null\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(saved_text(records), expected);
}

TEST(SavedText, NamesAreEscapedAndEmptyListIsOneLine) {
  std::vector<Win> records{Win{"main", "", "Say \"hi\"\nthere \u00fc", std::nullopt}};
  EXPECT_EQ(saved_text(records),
            "{\n  \"v\": 1,\n  \"windows\": [\n    {\n      \"label\": \"main\",\n      \"space\": \"\",\n"
            "      \"name\": \"Say \\\"hi\\\"\\nthere \u00fc\",\n      \"bounds\": null\n    }\n  ]\n}");
  EXPECT_EQ(saved_text({}), "{\n  \"v\": 1,\n  \"windows\": []\n}");
}

}  // namespace
