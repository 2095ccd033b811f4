// Prints the packaging kind this program file is marked with ("none" when unmarked), for the test
// of packaging/set-package-kind.
#include <cstdio>
#include <string>

#include "platform/plugins/updater/bundle_marker.h"

int main() {
  const auto kind = platform::bundle_type_marker();
  std::puts(kind ? std::string(platform::bundle_type_name(*kind)).c_str() : "none");
  return 0;
}
