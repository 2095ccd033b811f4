// Feeds arbitrary bytes to the reader of windows.json. Whatever it accepts must come back as the
// same records once written and read again, both as raw records and through the restore.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/windows/saved_file.h"
#include "src/windows/saved_reader.h"
#include "src/windows/saved_text.h"

namespace {

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_records(const std::vector<brovanite::Win>& a, const std::vector<brovanite::Win>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].label != b[i].label || a[i].space != b[i].space || a[i].name != b[i].name) return false;
    if (a[i].bounds.has_value() != b[i].bounds.has_value()) return false;
    if (a[i].bounds) {
      const auto &p = *a[i].bounds, &q = *b[i].bounds;
      if (!same_bits(p.x, q.x) || !same_bits(p.y, q.y) || !same_bits(p.w, q.w) || !same_bits(p.h, q.h))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The restore list: never empty, "main" first, and stable through a write and a read.
  auto restored = brovanite::parse_saved(text);
  if (restored.empty() || restored.size() > brovanite::kMaxRestoredWindows || restored[0].label != "main")
    std::abort();
  if (!same_records(brovanite::parse_saved(brovanite::saved_text(restored)), restored)) std::abort();

  // The raw records the reader accepted (valid UTF-8 input only, as the file reader gives it).
  auto saved = brovanite::read_saved(text);
  if (saved) {
    auto again = brovanite::read_saved(brovanite::saved_text(saved->windows));
    if (!again || again->v != 1 || !same_records(again->windows, saved->windows)) std::abort();
  }
  return 0;
}
