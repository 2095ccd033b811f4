/*
 * Turns a pattern into a list of tokens and runs that list against a text. Both sides pass through
 * decode_utf8 first, so a token is compared with a whole code point and not with a single byte.
 * Bad patterns are reported by compile as errors, whereas matches can only answer true or false.
 * Matching leaves the tokens unchanged, so a compiled pattern can be used again and again.
 */
#include "platform/web/glob.h"

#include <cstdint>
#include <optional>

namespace platform {
namespace {

/// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      return std::nullopt;
    }
    // The last byte of the sequence must lie inside the text: with 3 bytes, i = 1 and extra = 2,
    // the test 3 >= 3 finds it cut short.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lower bound catches overlong forms: the bytes C0 80 decode to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool class_matches(const GlobPattern::Token& token, char32_t c) {
  bool in = false;
  for (const auto& range : token.ranges) {
    if (range.first <= c && c <= range.last) {
      in = true;
      break;
    }
  }
  return in != token.negated;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  auto chars = decode_utf8(pattern);
  if (!chars) return fail("glob pattern is not valid UTF-8");
  GlobPattern out;
  out.source_ = std::string(pattern);
  const std::u32string& p = *chars;
  for (std::size_t i = 0; i < p.size(); ++i) {
    Token token;
    char32_t c = p[i];
    if (c == U'*') {
      // Runs of stars mean the same as one; keeping one keeps matching linear per star.
      if (!out.tokens_.empty() && out.tokens_.back().kind == Token::Kind::AnyRun) continue;
      token.kind = Token::Kind::AnyRun;
    } else if (c == U'?') {
      token.kind = Token::Kind::AnyOne;
    } else if (c == U'\\') {
      if (i + 1 >= p.size()) return fail("glob pattern \"" + out.source_ + "\" ends with a lone \"\\\"");
      token.literal = p[++i];
    } else if (c == U'[') {
      token.kind = Token::Kind::Class;
      std::size_t j = i + 1;
      if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) token.negated = true, ++j;
      bool first = true;
      // While `first` holds, a "]" is a member and not the end, so "[]a]" contains "]" and "a",
      // and no class is ever empty.
      for (; j < p.size() && (p[j] != U']' || first); ++j) {
        first = false;
        char32_t lo = p[j];
        char32_t hi = lo;
        // A "-" makes a range only when a member follows it; in "[a-]" it stands for itself.
        if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
          hi = p[j + 2];
          j += 2;
        }
        if (hi < lo) return fail("glob pattern \"" + out.source_ + "\" has a reversed range");
        token.ranges.push_back({lo, hi});
      }
      if (j >= p.size()) return fail("glob pattern \"" + out.source_ + "\" has an unclosed \"[\"");
      // Leaves i on the closing "]", which the loop's ++i then steps over.
      i = j;
    } else {
      token.literal = c;
    }
    out.tokens_.push_back(std::move(token));
  }
  return out;
}

bool GlobPattern::matches(std::string_view text) const {
  auto chars = decode_utf8(text);
  if (!chars) return false;
  const std::u32string& s = *chars;
  // Greedy match with one back-track point per star: linear in practice, never exponential.
  std::size_t ti = 0, si = 0;
  std::optional<std::size_t> star_token, star_text;
  while (si < s.size()) {
    // Running out of tokens while text remains counts as a mismatch and goes to the retry below.
    if (ti < tokens_.size()) {
      const Token& t = tokens_[ti];
      if (t.kind == Token::Kind::AnyRun) {
        star_token = ti++;
        star_text = si;
        continue;
      }
      bool one = (t.kind == Token::Kind::AnyOne) || (t.kind == Token::Kind::Literal && t.literal == s[si]) ||
                 (t.kind == Token::Kind::Class && class_matches(t, s[si]));
      if (one) {
        ++ti, ++si;
        continue;
      }
    }
    if (!star_token) return false;
    // The latest star takes one more character and the tokens after it start afresh. For "a*b" on
    // "axbb" the star first settles on "x", finds a "b" left over, and then takes "xb", which
    // fits.
    ti = *star_token + 1;
    si = ++*star_text;
  }
  while (ti < tokens_.size() && tokens_[ti].kind == Token::Kind::AnyRun) ++ti;
  // Only stars may be left once the text is used up, so an empty pattern matches only an empty
  // text.
  return ti == tokens_.size();
}

}  // namespace platform
