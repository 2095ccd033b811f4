// Semantic Versioning 2.0.0 versions: parsing, precedence and display.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers; empty when none
  std::vector<std::string> build;  // build metadata identifiers; empty when none
};

/// Parses a version under the SemVer 2.0.0 grammar (no leading "v", no leading zeros in numeric
/// parts, non-empty identifiers). The error text says what is wrong.
Result<Semver> semver_parse(std::string_view text);

/// "major.minor.patch", then "-" and the pre-release part and "+" and the build part when present.
std::string semver_display(const Semver& version);

/// Precedence as SemVer 2.0.0 defines it (build metadata ignored): negative, zero or positive.
int semver_compare(const Semver& a, const Semver& b);

}  // namespace platform
