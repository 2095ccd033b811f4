// Glob patterns as the command authority and the opener's scope use them: compiled once, then
// matched against window labels, web-view labels, origins and URLs.
//
// Syntax: "*" matches any run of characters (also none, and also "/"), "?" one character,
// "[abc]" / "[a-z]" / "[!abc]" one character of (or not of) a class (a "]" right after the "[" or
// "[!" is a member), "\" outside a class takes the next character
// literally. Everything else matches itself, case-sensitively. Characters are Unicode code points
// of UTF-8 text; a text that is not valid UTF-8 matches nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

class GlobPattern {
 public:
  /// Compiles `pattern`; an unclosed class, a trailing "\" or text that is not valid UTF-8 is an error.
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  /// The pattern's text as it was compiled.
  const std::string& source() const { return source_; }

  struct Range {
    char32_t first = 0;
    char32_t last = 0;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class };
    Kind kind = Kind::Literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

 private:
  std::string source_;
  std::vector<Token> tokens_;
};

}  // namespace platform
