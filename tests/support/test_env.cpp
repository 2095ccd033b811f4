// Every test program knows the build and source folders through the environment, also when it is
// started by hand rather than by CTest.
#include <cstdlib>

namespace {
const int kTestEnvironment = [] {
  ::setenv("BROVANITE_BUILD_DIR", BROVANITE_BUILD_DIR_PATH, 0);
  ::setenv("BROVANITE_SOURCE_DIR", BROVANITE_SOURCE_DIR_PATH, 0);
  return 0;
}();
}  // namespace
