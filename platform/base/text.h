// UTF-8 text helpers: encoding a code point, validation, Unicode white-space trimming, lower-casing
// and counting by characters (Unicode scalar values) rather than bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// The error text of a stream or file whose bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

/// Appends the UTF-8 form of `cp` (one to four bytes). Nothing is checked: a surrogate code point
/// gets its three-byte form, which callers that keep lone surrogates rely on.
void append_utf8(std::string& out, char32_t cp);

/// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
/// no truncated sequence.
bool is_valid_utf8(std::string_view text);

/// True for the code points of the Unicode White_Space property (tab to carriage return, space,
/// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_ws(char32_t c);

/// `text` without the Unicode white space at both ends. Trimming stops at a byte sequence that is
/// not valid UTF-8, which is kept.
std::string_view trim_unicode_ws(std::string_view text);

/// Lower-cases every character with the Unicode lower-case mappings (U+0130 becomes "i" followed by
/// U+0307). Bytes that are not valid UTF-8 are copied unchanged. The context-dependent final-sigma
/// rule is not applied: a capital sigma always becomes U+03C3.
std::string to_lower_full(std::string_view text);

/// The number of characters of valid UTF-8 `text` (each invalid byte counts as one).
std::size_t utf8_char_count(std::string_view text);

/// The first `n` characters of `text` (all of it when it has fewer), never cutting a character.
std::string utf8_prefix_chars(std::string_view text, std::size_t n);

}  // namespace platform
