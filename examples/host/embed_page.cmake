# Turns the example host's page into a C++ source file, so the program serves it from memory.
# Run as: cmake -DINPUT=<page file> -DOUTPUT=<source file> -P embed_page.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; edit that file instead.
#include \"examples/host/page.h\"

namespace example_host {
namespace {

constexpr unsigned char kIndexPage[] = {
  ${bytes}
};

}  // namespace

std::string_view index_page() {
  return {reinterpret_cast<const char*>(kIndexPage), sizeof kIndexPage};
}

}  // namespace example_host
")
