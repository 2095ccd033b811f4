// The strict reader of windows.json and the restore rules.
#include <gtest/gtest.h>

#include <string>

#include "src/windows/saved_file.h"
#include "src/windows/saved_reader.h"

using namespace brovanite;

namespace {

// Puts one record into an otherwise valid file of version 1. The record goes in as it is,
// unchecked, so broken JSON can be passed too.
std::string one_main(const std::string& record) { return "{\"v\":1,\"windows\":[" + record + "]}"; }

TEST(SavedReader, RefusesWhatTheRulesRefuse) {
  // The version must be written as a plain unsigned integer that fits 32 bits: 4294967296 is one
  // too many, and 1.0, 1e0 and -0 fail by their form alone. A known key may appear once, even if
  // both values agree, and keys are compared after their escapes are resolved. Null is allowed for
  // bounds but not for label, space or name. Bounds need exactly four finite numbers, so 1e400 is
  // refused rather than turned into infinity.
  const std::string refused[] = {
      "",
      "   \n\t",
      "\xEF\xBB\xBF{\"v\":1,\"windows\":[]}",  // byte-order mark
      "{\"v\":1,\"windows\":[]} x",
      "{\"v\":1,\"windows\":[]}\n}",
      "{\"v\":1,\"windows\":[]}{}",
      "{\"v\":1.0,\"windows\":[]}",
      "{\"v\":1e0,\"windows\":[]}",
      "{\"v\":-1,\"windows\":[]}",
      "{\"v\":-0,\"windows\":[]}",
      "{\"v\":\"1\",\"windows\":[]}",
      "{\"v\":null,\"windows\":[]}",
      "{\"v\":4294967296,\"windows\":[]}",
      "{\"v\":99999999999999999999999,\"windows\":[]}",
      "{\"v\":01,\"windows\":[]}",
      "{\"v\":1,\"v\":1,\"windows\":[]}",
      "{\"v\":1,\"windows\":[],\"windows\":[]}",
      "{\"v\":1,\"\\u0076\":1,\"windows\":[]}",  // the same key once its escape is resolved
      "{\"v\":1}",
      "{\"windows\":[]}",
      "{\"v\":1,\"windows\":null}",
      "{\"v\":1,\"windows\":{}}",
      "{\"v\":1,\"windows\":[],}",
      "{\"v\":1,,\"windows\":[]}",
      "{\"V\":1,\"windows\":[]}",
      "[1]",
      "[1,[],2]",
      "[]",
      "[1,[]",
      "null",
      "1",
      "\"x\"",
      one_main("{\"label\":\"main\"}"),  // space required
      one_main("{\"space\":\"\"}"),      // label required
      one_main("{\"label\":null,\"space\":\"\"}"),
      one_main("{\"label\":\"main\",\"space\":null}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"name\":null}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"name\":3}"),
      one_main("{\"label\":1,\"space\":\"\"}"),
      one_main("{\"label\":\"main\",\"label\":\"main\",\"space\":\"\"}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":null,\"bounds\":null}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":{\"x\":1,\"y\":2,\"w\":3}}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":{\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"h\":4}}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":{\"x\":\"1\",\"y\":2,\"w\":3,\"h\":4}}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":{\"x\":null,\"y\":2,\"w\":3,\"h\":4}}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":{\"x\":true,\"y\":2,\"w\":3,\"h\":4}}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[1,2,3]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[1,2,3,4,5]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":7}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[1e400,2,3,4]}"),  // no finite value
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[-1e309,2,3,4]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[1.,2,3,4]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[.5,2,3,4]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[+1,2,3,4]}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[NaN,2,3,4]}"),
      one_main("[\"main\"]"),
      one_main("[]"),
      one_main("[\"main\",\"\",\"\",null,1]"),
      one_main("[\"main\",\"\",null]"),
      one_main("\"main\""),
      one_main("{\"label\":\"m\\x\",\"space\":\"\"}"),      // invalid escape
      one_main("{\"label\":\"m\\ud800\",\"space\":\"\"}"),  // half a surrogate pair
      one_main("{\"label\":\"m\\udc00\",\"space\":\"\"}"),
      one_main("{\"label\":\"m\\u00g0\",\"space\":\"\"}"),
      one_main("{\"label\":\"a\tb\",\"space\":\"\"}"),  // raw control character
      one_main("{\"label\":\"main\",\"space\":\"\",\"extra\":[1,}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"extra\":tru}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"extra\":{\"a\"}}"),
      one_main("{\"label\":\"main\",\"space\":\"\",\"extra\":[1 2]}"),
      "{\"v\":1,\"windows\":[]",
      "{\"v\":1 \"windows\":[]}",
      "{\"v\" 1,\"windows\":[]}",
      "{v:1,\"windows\":[]}",
      "{'v':1,\"windows\":[]}",
  };
  for (const auto& text : refused) EXPECT_FALSE(read_saved(text).has_value()) << text;
}

TEST(SavedReader, AcceptsEveryFormTheRulesAllow) {
  struct Case {
    std::string text;
    std::uint32_t v;
    std::vector<Win> windows;
  };
  // The same bounds appear below as an array in the order x, y, w, h and as an object with its
  // keys in another order; both must give this value.
  const Bounds b{10, 20, 1440, 900};
  // The reader returns the version without judging it: 0, 2 and 4294967295 all pass here, and
  // parse_saved is what turns version 2 down. The file and its records can each be an object or an
  // array. In a record array the order is label, space, name, bounds, and the last two may be
  // missing, giving an empty name and no bounds. Half a surrogate pair is accepted inside a
  // skipped value, though it is refused in a label. A number too small for a double becomes 0,
  // while one too large is an error.
  const Case cases[] = {
      {"{\"v\":1,\"windows\":[]}", 1, {}},
      {" \t\r\n{ \"windows\" : [ ] , \"v\" : 1 } \n\t\r ", 1, {}},
      {"{\"v\":2,\"windows\":[]}", 2, {}},
      {"{\"v\":4294967295,\"windows\":[]}", 4294967295u, {}},
      {"{\"v\":0,\"windows\":[]}", 0, {}},
      {"[1,[]]", 1, {}},
      {"[1, [[\"main\", \"\", \"\", [10, 20, 1440, 900]]]]", 1, {Win{"main", "", "", b}}},
      {"[1,[[\"main\",\"s\"]]]", 1, {Win{"main", "s", "", std::nullopt}}},
      {"[1,[[\"main\",\"s\",\"n\"]]]", 1, {Win{"main", "s", "n", std::nullopt}}},
      {"[1,[[\"main\",\"s\",\"n\",null]]]", 1, {Win{"main", "s", "n", std::nullopt}}},
      {"[1,[[\"main\",\"s\",\"n\",{\"h\":900,\"w\":1440,\"y\":20,\"x\":10}]]]",
       1,
       {Win{"main", "s", "n", b}}},
      {one_main("{\"label\":\"main\",\"space\":\"\"}"), 1, {Win{"main", "", "", std::nullopt}}},
      {one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":null}"),
       1,
       {Win{"main", "", "", std::nullopt}}},
      {one_main("{\"bounds\":[10,20,1440,900],\"name\":\"n\",\"space\":\"s\",\"label\":\"main\"}"),
       1,
       {Win{"main", "s", "n", b}}},
      // Unknown keys at every level, whatever their value, repeated ones included.
      {"{\"x\":{\"v\":[1,{\"a\":null}],\"v\":\"dup\"},\"v\":1,\"windows\":[{\"label\":\"main\",\"space\":"
       "\"\","
       "\"extra\":[true,false,null,-0.5e-3,\"\\ud800\"],\"extra\":{},\"bounds\":{\"x\":10,\"q\":\"?\",\"y\":"
       "20,"
       "\"w\":1440,\"h\":900}}],\"z\":[]}",
       1,
       {Win{"main", "", "", b}}},
      // Escapes are resolved in keys and in texts.
      {one_main("{\"l\\u0061bel\":\"m\\u0061in\",\"space\":\"a\\/"
                "b\",\"name\":\"\\\"\\\\\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"}"),
       1,
       {Win{"main", "a/b", "\"\\\b\f\n\r\t\u00e9\U0001F600", std::nullopt}}},
      // Numbers: integers to the nearest double, exponents, negative zero, values below the
      // smallest double.
      {one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[-0,1E2,12345678901234567890123,1e-400]}"),
       1,
       {Win{"main", "", "", Bounds{-0.0, 100, 1.2345678901234568e22, 0}}}},
      {one_main(
           "{\"label\":\"main\",\"space\":\"\",\"bounds\":[0.1,-2.5e+3,1.7976931348623157e308,4.9e-324]}"),
       1,
       {Win{"main", "", "", Bounds{0.1, -2500, 1.7976931348623157e308, 4.9e-324}}}},
  };
  for (const auto& c : cases) {
    auto saved = read_saved(c.text);
    // The test has to stop here on failure, because the lines below read the value. The error is
    // evaluated only when the check fails, so it is not asked for while a value is present.
    ASSERT_TRUE(saved.has_value()) << c.text << ": " << saved.error().message;
    EXPECT_EQ(saved->v, c.v) << c.text;
    EXPECT_EQ(saved->windows, c.windows) << c.text;
  }
}

TEST(SavedReader, ErrorsNameTheRecords) {
  // The message has to name the struct whose rule was broken: Saved for the missing windows list,
  // Win for the missing space, and Bounds for an array of one number, although that array lies
  // inside a Win.
  EXPECT_NE(read_saved("{\"v\":1}").error().message.find("struct Saved"), std::string::npos);
  EXPECT_NE(read_saved(one_main("{\"label\":\"main\"}")).error().message.find("struct Win"),
            std::string::npos);
  EXPECT_NE(read_saved(one_main("{\"label\":\"main\",\"space\":\"\",\"bounds\":[1]}"))
                .error()
                .message.find("struct Bounds"),
            std::string::npos);
}

TEST(SavedReader, DeepNestingInSkippedValuesIsFine) {
  // A reader that calls itself once for each level could run out of stack at 100000 nested arrays,
  // so skipping a value must not depend on recursion that deep.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_TRUE(read_saved("{\"junk\":" + deep + ",\"v\":1,\"windows\":[]}").has_value());
  // One more closing bracket than was opened: the junk value is already complete, so a comma or
  // brace is due. Skipped values must still be well formed.
  EXPECT_FALSE(read_saved("{\"junk\":" + deep + "],\"v\":1,\"windows\":[]}").has_value());
}

// Reduces records to their labels, for checks where only the choice and the order of records
// matter.
std::vector<std::string> labels_of(const std::vector<Win>& wins) {
  std::vector<std::string> out;
  for (const auto& w : wins) out.push_back(w.label);
  return out;
}

// A record without name or bounds, equal to what a file entry with only label and space gives.
Win rec(std::string label, std::string space) {
  return Win{std::move(label), std::move(space), "", std::nullopt};
}

TEST(SavedRestore, KeepsMainFirstAndDropsWhatFailsTheTests) {
  // No records: a bare main.
  EXPECT_EQ(restore_wins({}), (std::vector<Win>{rec("main", "")}));

  // A main record after others still comes first, copied untested; a second main is ignored.
  Win main{"main", "bad space!", "Me", Bounds{1, 2, 3, 4}};
  // The main record keeps its space "bad space!", which would fail the identifier rule in another
  // record. Being copied whole, it also keeps its name and bounds.
  auto restored = restore_wins({rec("w2", "work"), main, Win{"main", "other", "", std::nullopt}});
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0], main);
  EXPECT_EQ(restored[1], rec("w2", "work"));

  // Repeated labels and spaces, the main record's space, bad labels and spaces.
  restored = restore_wins({rec("main", "home"), rec("w2", "work"), rec("w2", "play"), rec("w3", "work"),
                           rec("w4", "home"), rec("w12345", "a"), rec("w5", ""), rec("w6", "a b"),
                           rec("W7", "c"), rec("w8", "ok")});
  // Only w2 and w8 survive beside main. The second w2 repeats a label, w3 repeats the space "work"
  // and w4 the main record's "home". "w12345" has five digits, w5 has an empty space, "a b" is no
  // identifier, and "W7" starts with a capital.
  EXPECT_EQ(labels_of(restored), (std::vector<std::string>{"main", "w2", "w8"}));

  // Twenty valid records: main and the first eleven others.
  std::vector<Win> twenty;
  // The labels run from w2 to w21 and none is main, so a bare main is put in front. The limit of
  // twelve counts it, which leaves room for w2 to w12, the last at index 11.
  for (int i = 2; i < 22; ++i) twenty.push_back(rec("w" + std::to_string(i), "s" + std::to_string(i)));
  restored = restore_wins(twenty);
  ASSERT_EQ(restored.size(), 12u);
  EXPECT_EQ(restored[0].label, "main");
  EXPECT_EQ(restored[11].label, "w12");
}

TEST(ParseSaved, AnyProblemGivesTheDefaultMain) {
  const std::vector<Win> bare{rec("main", "")};
  EXPECT_EQ(parse_saved(""), bare);
  // read_saved accepts this text; the version check that comes after it leads to the default.
  EXPECT_EQ(parse_saved("{\"v\":2,\"windows\":[{\"label\":\"main\",\"space\":\"x\"}]}"), bare);
  // The byte FF never occurs in UTF-8, so the whole text is refused rather than only this record.
  EXPECT_EQ(parse_saved("{\"v\":1,\"windows\":[{\"label\":\"main\",\"space\":\"\xff\"}]}"),
            bare);  // not UTF-8
  // The successful path goes through both steps: the array form is read, then the restore rules
  // move main to the front although it comes second in the file.
  EXPECT_EQ(parse_saved("[1,[[\"w2\",\"work\"],[\"main\",\"home\",\"\",[10,20,1440,900]]]]"),
            (std::vector<Win>{Win{"main", "home", "", Bounds{10, 20, 1440, 900}}, rec("w2", "work")}));
}

}  // namespace
