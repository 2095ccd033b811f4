/*
 * Runs one table of values through the three ways to read an environment variable: raw bytes,
 * checked text and an on/off switch. Each row is first put into the real process environment, or
 * removed from it, and then read by all three.
 */
#include "platform/base/env.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Env, RawValuesTextValuesAndSwitches) {
  struct Case {
    std::optional<std::string> value;  // nothing: unset
    bool text_ok;
    bool on;
  };
  // Only the exact value "1" switches on: "01", "1 " and "true" stay off. A lone FF byte is not
  // UTF-8, so the text read fails while the raw read still returns it.
  const Case cases[] = {
      {std::nullopt, true, false}, {"1", true, true},       {"", true, false},         {"0", true, false},
      {"01", true, false},         {"1 ", true, false},     {" 1", true, false},       {"true", true, false},
      {"\xFF", false, false},      {"1\xFF", false, false}, {"\xC3\xA9", true, false},
  };
  const char* name = "BV_TEST_SWITCH";
  for (const Case& c : cases) {
    if (c.value) {
      ASSERT_EQ(::setenv(name, c.value->c_str(), 1), 0);
    } else {
      ::unsetenv(name);
    }
    const std::string shown = testing::PrintToString(c.value);
    EXPECT_EQ(env_var_os(name), c.value) << shown;
    Result<std::optional<std::string>> text = env_var(name);
    EXPECT_EQ(text.has_value(), c.text_ok) << shown;
    if (text) {
      // An unset variable is a success that holds an empty optional, not an error.
      EXPECT_EQ(*text, c.value) << shown;
    } else {
      EXPECT_EQ(text.error().message, "environment variable was not valid unicode");
    }
    EXPECT_EQ(env_switch(name), c.on) << shown;
  }
  ::unsetenv(name);
}

}  // namespace
}  // namespace platform
