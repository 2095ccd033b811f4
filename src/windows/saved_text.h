// The exact bytes of windows.json: a fixed two-space layout and key order, strings with the fewest
// escapes, and numbers in their shortest round-trip digits placed in plain notation for decimal
// exponents -5 to 15 and in exponent notation outside. Written by hand so that the bytes never
// depend on a JSON library's choices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/windows/registry.h"

namespace brovanite {

/// The complete text of the file for `records`: {"v": 1, "windows": [...]}, no final newline.
std::string saved_text(const std::vector<Win>& records);

/// One bounds value: "null" when not finite, "0.0" / "-0.0" for zeros, else the shortest digits
/// that read back as the same double ("1440.0", "0.1", "1e+16", "1.5e-7").
std::string saved_number(double value);

/// `text` as a JSON string literal with its quotes: \" \\ \b \f \n \r \t, other control characters
/// as \u00xx (lower-case hex), everything else as its own bytes.
std::string saved_string(std::string_view text);

}  // namespace brovanite
