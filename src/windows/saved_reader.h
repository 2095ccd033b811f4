// The strict reader of windows.json. It accepts exactly one JSON value (RFC 8259) of the shape
// `Saved` and refuses everything else: "v" and "windows" required and given once, "v" a plain
// unsigned 32-bit integer (1.0, 1e0, -0 and "1" are refused), records and bounds as objects or
// arrays, unknown keys skipped whatever their value, nothing but white space after the value.
// A general JSON library would silently take the last of two repeated keys, so this is by hand.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "src/windows/registry.h"

namespace brovanite {

/// The whole content of the file: the format version and the records in file order.
struct Saved {
  std::uint32_t v = 0;
  std::vector<Win> windows;
};

/// Reads `text` (valid UTF-8 expected; invalid bytes inside strings are refused) as `Saved`.
/// The error texts name "struct Saved", "struct Win" and "struct Bounds"; they are for tests only.
platform::Result<Saved> read_saved(std::string_view text);

}  // namespace brovanite
