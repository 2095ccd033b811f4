/*
 * Turns the text of an authority's host into its serialized form and a kind. host_parse picks the
 * route: a leading "[" leads to the IPv6 parser and serializer, the host of a non-special URL is
 * only checked and percent-encoded, and a special one is percent-decoded and converted to ASCII
 * first. The test for a numeric last label runs on that converted text, because decoding can
 * reveal digits the raw input hides, as in "%31". No function keeps state between calls, and bad
 * input comes back as an error or an empty optional.
 */
#include "platform/base/url_host.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/base/url_encode.h"
#include "platform/base/url_idna.h"

namespace platform::url_detail {
namespace {

using Ipv6 = std::array<std::uint16_t, 8>;

// Above every value an IPv4 address can hold, so saturating there keeps "too large" visible.
constexpr std::uint64_t kIpv4Cap = std::uint64_t{1} << 40;

// An IPv4 number: decimal, octal with a leading "0", or hex with "0x"; "0x" alone is zero.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // "0x7f" leaves "7f" to be read in base 16, and "010" leaves "10" in base 8, giving 8. A lone
  // "0" is too short for either prefix and stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping in each round bounds the next product by 2^40 * 16 + 15, so a part of any length
    // cannot wrap round to a small value that looks valid.
    if (value > kIpv4Cap) value = kIpv4Cap;
  }
  return value;
}

// Whether the last label (ignoring one trailing dot) is a number, which makes the host an IPv4
// address or nothing at all.
bool ends_in_a_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') {
    if (host.size() == 1) return false;
    host.remove_suffix(1);
  }
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_ascii_digit(c);
  // All-digit labels count even when ipv4_number rejects them: "09" is not valid octal, yet "1.09"
  // must fail in ipv4_parse and not pass as a domain.
  return digits || ipv4_number(last).has_value();
}

// Accepts one to four numbers. Those before the last are one byte each, and the last fills all the
// bytes that remain, so "1.256" becomes 1.0.1.0.
Result<Host> ipv4_parse(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    // Tested before the store, so a fifth part fails here instead of being written past the end of
    // `numbers`.
    if (count == 4) return fail("invalid IPv4 address");
    const auto number = ipv4_number(input.substr(0, dot));
    if (!number) return fail("invalid IPv4 address");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part may use 5 - count bytes: the limit is 256 for four parts, 2^24 for two and 2^32
  // for one. A capped 2^40 is above them all.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return fail("invalid IPv4 address");
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));

  char text[16];
  std::size_t length = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto octet = static_cast<unsigned>((address >> shift) & 255);
    if (octet >= 100) text[length++] = static_cast<char>('0' + octet / 100);
    if (octet >= 10) text[length++] = static_cast<char>('0' + octet / 10 % 10);
    text[length++] = static_cast<char>('0' + octet % 10);
    if (shift != 0) text[length++] = '.';
  }
  return Host{.text = std::string(text, length), .kind = HostKind::IPv4};
}

// `piece` is the index of the next 16-bit group to fill. A "::" takes up one group itself, and
// `compress` records the index after it, so that the other omitted zeros can be put in at the end.
std::optional<Ipv6> ipv6_parse(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Reading past the end gives -1, which matches no character, so the look-ahead below needs no
  // bounds checks.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const int digit = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = digit;
          } else if (ipv4_piece == 0) {
            // A digit after a leading zero is refused, so "01" fails here, while ipv4_number reads
            // it as octal.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + digit;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal bytes share a group: "1.2" gives 1 * 0x100 + 2 = 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // "1:" ends in a lone colon and fails. In "1::" the second colon is still there, and the
      // next round takes it as the compression.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the groups after "::" to the end, last one first. For "1::2", piece is 3 and compress
    // is 2, so one swap exchanges address[2] with address[7] and leaves zeros between.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string ipv6_serialize(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After a non-zero group one ":" is enough, since that group already wrote its own
      // separator.
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 15;
      // Leading zeros are dropped, but the last digit is always written, so a zero group gives
      // "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

Result<Host> opaque_host_parse(std::string_view input) {
  Host host{.text = {}, .kind = input.empty() ? HostKind::Empty : HostKind::Opaque};
  host.text.reserve(input.size());
  for (char c : input) {
    // "%" passes this check and is not in the C0 set, so an existing "%41" is kept as written.
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return fail("invalid domain character");
    append_encoded(host.text, static_cast<unsigned char>(c), kC0ControlSet);
  }
  return host;
}

}  // namespace

Result<Host> host_parse(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
    const auto address = ipv6_parse(input.substr(1, input.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return Host{.text = ipv6_serialize(*address), .kind = HostKind::IPv6};
  }
  if (!special) return opaque_host_parse(input);
  if (input.empty()) return fail("empty host");

  std::string decoded;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    // Bytes that are not UTF-8 would decode to U+FFFD, which no domain may hold.
    if (!is_valid_utf8(decoded)) return fail("invalid international domain name");
    // `input` now points into `decoded`, which therefore has to be declared outside this block.
    input = decoded;
  }
  auto ascii = domain_to_ascii(input);
  if (!ascii) return std::unexpected(std::move(ascii.error()));
  if (ends_in_a_number(*ascii)) return ipv4_parse(*ascii);
  return Host{.text = std::move(*ascii), .kind = HostKind::Domain};
}

}  // namespace platform::url_detail
