// Input: a pattern, a NUL byte, a text. Every pattern either compiles or is refused; a compiled
// pattern matches any text without crashing, and the text escaped character by character is a
// pattern that matches exactly that text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/web/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nul = input.find('\0');
  std::string_view pattern_text = input.substr(0, nul);
  std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  if (auto pattern = platform::GlobPattern::compile(pattern_text)) {
    (void)pattern->matches(text);
    (void)pattern->matches(pattern_text);
  }

  std::string escaped;
  for (char c : text) {
    escaped += '\\';
    escaped += c;
  }
  auto literal = platform::GlobPattern::compile(escaped);
  // Escaping whole bytes breaks multi-byte characters, so only ASCII texts round-trip.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && (!literal || !literal->matches(text))) std::abort();
  return 0;
}
