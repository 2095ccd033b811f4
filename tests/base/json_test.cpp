/*
 * Pins down the JSON layer from both sides: which texts the parser accepts, and the exact bytes
 * the writer produces. The parser tests cover the nesting limit, strict syntax, UTF-8 and number
 * types; the writer tests cover key order, escapes and number forms. Some tests parse first and
 * then write the result, so a change on either side can show up there. The last test covers the
 * lenient lookup of string members.
 */
#include "platform/base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// nested(2) gives "[[]]", so the depth is exactly the number of opening brackets.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, NestingUpToTheLimitIsAcceptedAndDeeperIsRefused) {
  EXPECT_TRUE(json_parse(nested(kJsonMaxDepth)).has_value());
  EXPECT_FALSE(json_parse(nested(kJsonMaxDepth + 1)).has_value());
  // Objects count towards the same limit as arrays: kJsonMaxDepth objects pass, and one array
  // around them is one level too many.
  std::string objects;
  for (int i = 0; i < kJsonMaxDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kJsonMaxDepth, '}');
  EXPECT_TRUE(json_parse(objects).has_value());
  EXPECT_FALSE(json_parse("[" + objects + "]").has_value());
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(json_parse("[\"" + std::string(500, '[') + "\\\"[\"]").has_value());
  // A huge depth is refused without building anything.
  EXPECT_FALSE(json_parse(std::string(1'000'000, '[')).has_value());
}

TEST(JsonParse, AcceptsExactlyOneValueWithWhiteSpaceAround) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Texts with a zero byte carry their length, since a string built from a plain literal would
  // stop at the zero and "{}\0garbage" would turn into the valid "{}".
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{\"a\":1} \n", true},
      {"\"x\"", true},
      {"null", true},
      {"", false},
      {"   ", false},
      {"{} {}", false},
      {"1 2", false},
      {"{}x", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{\"a\" 1}", false},
      {"\xEF\xBB\xBF{}", false},     // byte-order mark
      {"\"\xFF\"", false},           // invalid UTF-8 inside a string
      {"\"\xED\xA0\x80\"", false},   // encoded surrogate
      {"\"\\ud800\"", false},        // unpaired surrogate escape
      {"\"\\ud83d\\ude00\"", true},  // surrogate pair
      {"\"a\nb\"", false},           // raw control character in a string
      {"// c\n{}", false},           // no comments
      {"{\"a\":1}\f", false},        // form feed is not JSON white space
      {std::string("{}\0", 3), false},
      {std::string("{}\0garbage", 10), false},
      {std::string("\"a\0b\"", 5), false},
      {"1e400", false},  // out of range for a double
      {"NaN", false},
      {"'a'", false},
  };
  for (const Case& c : cases) {
    Result<Json> r = json_parse(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << testing::PrintToString(c.text);
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

TEST(JsonParse, IntegersKeepIntegerTypes) {
  // The third number is 2^64 - 1, which fits only an unsigned 64-bit integer. 1.0 and 1e2 are
  // whole but written as floating point, so they stay doubles and come out as 1.0 and 100.0.
  Result<Json> r = json_parse("[1,-5,18446744073709551615,1.0,1e2,0.1]");
  ASSERT_TRUE(r);
  const Json& a = *r;
  EXPECT_TRUE(a[0].is_number_integer());
  EXPECT_TRUE(a[1].is_number_integer());
  EXPECT_EQ(a[2].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(a[3].is_number_float());
  EXPECT_TRUE(a[4].is_number_float());
  EXPECT_EQ(json_compact(a), "[1,-5,18446744073709551615,1.0,100.0,0.1]");
}

TEST(JsonCompact, SortsKeysByTheirBytesAndWritesNoWhiteSpace) {
  Result<Json> r = json_parse(R"({"z":1,"a":{"y":[1, 2],"b":null},"\u00e9":true,"Z":false,"":"e"})");
  ASSERT_TRUE(r);
  // The order follows byte values: the empty key, then Z (5A), a (61), z (7A) and the two-byte key
  // that starts with C3.
  EXPECT_EQ(json_compact(*r),
            "{\"\":\"e\",\"Z\":false,\"a\":{\"b\":null,\"y\":[1,2]},\"z\":1,\"\xC3\xA9\":true}");
  Json m = Json::object();
  m["url"] = "brovanite://x";
  m["op"] = "open";
  m["front"] = "main";
  EXPECT_EQ(json_compact(m), R"({"front":"main","op":"open","url":"brovanite://x"})");
  // Byte order, not code point order in UTF-16: U+FFFD (EF BF BD) sorts before U+1F600 (F0 ...).
  Json k = Json::object();
  // Inserted in the reverse of the expected order, so the result cannot come from insertion order.
  k["\xF0\x9F\x98\x80"] = 1;
  k["\xEF\xBF\xBD"] = 2;
  k["\x7F"] = 3;
  EXPECT_EQ(json_compact(k), "{\"\x7F\":3,\"\xEF\xBF\xBD\":2,\"\xF0\x9F\x98\x80\":1}");
}

TEST(JsonQuote, UsesOnlyTheStandardEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1F", 3), "\"\\u0000\\u0001\\u001f\""},
      {"a/b\x7F", "\"a/b\x7F\""},  // no escape for "/" or U+007F
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\""},
      {"bad\xFFz", "\"bad\xEF\xBF\xBDz\""},  // invalid bytes become U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(json_quote(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(JsonCompact, NumbersRoundTripInShortestForm) {
  // JSON has no NaN, so it is written as null and the text still parses. Whole doubles keep ".0",
  // so that -8.0 does not come back as an integer, and negative zero keeps its sign.
  Json a = Json::array({0.1, 100.5, -8.0, 1e16, 5e-324, 1.7976931348623157e308, std::nan(""), -0.0});
  const std::string text = json_compact(a);
  EXPECT_EQ(text, "[0.1,100.5,-8.0,1e+16,5e-324,1.7976931348623157e+308,null,-0.0]");
  Result<Json> back = json_parse(text);
  ASSERT_TRUE(back);
  // 5e-324 is the smallest positive double; any loss in writing or parsing would change it or make
  // it zero.
  EXPECT_EQ((*back)[4].get<double>(), 5e-324);
}

TEST(JsonStringAt, ReadsKeysLeniently) {
  Result<Json> r = json_parse(R"({"s":"v","e":"","n":5,"z":null})");
  ASSERT_TRUE(r);
  EXPECT_EQ(json_string_at(*r, "s"), "v");
  EXPECT_EQ(json_string_at(*r, "e"), "");
  // A number is not converted to text: 5 counts as no string, the same as null or a missing key.
  EXPECT_EQ(json_string_at(*r, "n"), std::nullopt);
  EXPECT_EQ(json_string_at(*r, "z"), std::nullopt);
  EXPECT_EQ(json_string_at(*r, "missing"), std::nullopt);
  // Looking up a key in something other than an object gives nothing, not a failure.
  EXPECT_EQ(json_string_at(Json::array({"s"}), "s"), std::nullopt);
  EXPECT_EQ(json_string_at(Json("s"), "s"), std::nullopt);
  EXPECT_EQ(json_string_or(*r, "n", "fallback"), "fallback");
  // The fallback stands in for a missing or non-string value; an empty string is a value and is
  // kept.
  EXPECT_EQ(json_string_or(*r, "e", "fallback"), "");
}

}  // namespace
}  // namespace platform
