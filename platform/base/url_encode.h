// Byte-level helpers of the URL parser: the percent-encode sets, percent-encoding and -decoding,
// and the UTF-8 check applied to every input. Internal to the url* files.
//
// The parser works on UTF-8 bytes rather than code points: every percent-encode set contains all
// code points above U+007E, so encoding a code point is the same as encoding each of its bytes,
// and every decision the state machine takes is on an ASCII byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url_detail {

/// The percent-encode sets, as bits of one table so a byte is checked with a single load.
enum EncodeSet : std::uint8_t {
  kC0ControlSet = 1,
  kFragmentSet = 2,
  kQuerySet = 4,
  kSpecialQuerySet = 8,
  kPathSet = 16,
  kUserinfoSet = 32,
  kComponentSet = 64,
};

namespace table_detail {
constexpr bool contains(std::string_view chars, int byte) {
  for (char c : chars) {
    if (static_cast<unsigned char>(c) == byte) return true;
  }
  return false;
}

constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t bits = 0;
    const bool c0 = b < 0x20 || b > 0x7E;
    if (c0) bits |= kC0ControlSet;
    if (c0 || contains(" \"<>`", b)) bits |= kFragmentSet;
    const bool query = c0 || contains(" \"#<>", b);
    if (query) bits |= kQuerySet;
    if (query || b == '\'') bits |= kSpecialQuerySet;
    const bool path = query || contains("?`{}", b);
    if (path) bits |= kPathSet;
    const bool userinfo = path || contains("/:;=@[\\]^|", b);
    if (userinfo) bits |= kUserinfoSet;
    if (userinfo || contains("$%&+,", b)) bits |= kComponentSet;
    table[static_cast<std::size_t>(b)] = bits;
  }
  return table;
}
}  // namespace table_detail

/// Bit `set` of `kEncodeTable[b]` is set when byte `b` is in that percent-encode set.
inline constexpr std::array<std::uint8_t, 256> kEncodeTable = table_detail::make_encode_table();

inline bool in_encode_set(unsigned char byte, EncodeSet set) { return (kEncodeTable[byte] & set) != 0; }

/// Appends `byte` to `out`, as "%XX" (upper-case hex) when it is in `set`.
inline void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_encode_set(byte, set)) {
    const char triple[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
    out.append(triple, 3);
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

/// Appends `bytes`, each one in `set` as "%XX"; runs that need no encoding are copied whole.
inline void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (in_encode_set(byte, set)) {
      out.append(bytes.data() + start, i - start);
      append_encoded(out, byte, set);
      start = i + 1;
    }
  }
  out.append(bytes.data() + start, bytes.size() - start);
}

inline bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

/// Percent-decodes `input` into bytes: "%XX" with two hex digits becomes that byte, every other
/// byte (including a "%" not followed by two hex digits) is kept.
std::string percent_decode(std::string_view input);

/// Whether `input` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view input);

}  // namespace platform::url_detail
