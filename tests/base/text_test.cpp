#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9", true},           // é
      {"\xE2\x80\x94", true},       // em dash
      {"\xF0\x9F\x98\x80", true},   // emoji
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
      {"\x80", false},              // lone continuation byte
      {"\xC3", false},              // truncated
      {"a\xE2\x80", false},         // truncated at the end
      {"\xC0\xAF", false},          // overlong "/"
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xED\xBF\xBF", false},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},  // invalid lead byte
      {"\xFF", false},
      {"ok\xC3\x28", false},  // bad continuation
      {std::string("nul\0inside", 10), true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(TrimUnicodeWs, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n\v\f x \t", "x"},
      {"\xC2\xA0x\xC2\xA0", "x"},                  // no-break space
      {"\xE3\x80\x80x\xE2\x80\x83", "x"},          // ideographic space, em space
      {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x"},  // next line, line and paragraph separators
      {"\xE1\x9A\x80 a b \xE2\x81\x9F", "a b"},    // ogham space mark, medium mathematical space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not white space
      {"  a \xC3\xA9  ", "a \xC3\xA9"},
      {" \xFF ", "\xFF"},         // invalid bytes are kept, spaces around them go
      {" \x80\xA0", "\x80\xA0"},  // a continuation byte alone is not U+00A0
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_ws(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(ToLowerFull, LowerCasesAsciiAndOtherScripts) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ERROR: Disk Full", "error: disk full"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                // ÉTÉ
      {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},  // ΣΟΦ (no final-sigma rule)
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},  // ПРИ
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ becomes i + combining dot
      {"\xE2\x84\xAA", "k"},                                     // Kelvin sign
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                          // fullwidth A
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret capital long I
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower-case change
      {"a\xFFZ", "a\xFFz"},                                      // invalid bytes copied as they are
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8Chars, CountsAndCutsByCharacter) {
  const std::string text = "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80z";  // a é — 😀 z
  EXPECT_EQ(utf8_char_count(text), 5u);
  EXPECT_EQ(utf8_char_count(""), 0u);
  EXPECT_EQ(utf8_prefix_chars(text, 0), "");
  EXPECT_EQ(utf8_prefix_chars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(utf8_prefix_chars(text, 4), "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_prefix_chars(text, 99), text);
  EXPECT_EQ(utf8_prefix_chars(std::string(80, 'x') + "y", 80), std::string(80, 'x'));
}

}  // namespace
}  // namespace platform
