# Writes OUT, a C++ source that defines `std::string_view platform::gtk::FUNCTION()` answering the
# bytes of the file IN; HEADER is the header that declares the function. Run with `cmake -P`.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(in_name "${IN}" NAME)
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${in_name}; edit that file instead.
#include \"${HEADER}\"

#include <string_view>

namespace platform::gtk {
namespace {
const unsigned char kBytes[] = {${bytes} 0x00};
}  // namespace

std::string_view ${FUNCTION}() { return std::string_view(reinterpret_cast<const char*>(kBytes), sizeof kBytes - 1); }

}  // namespace platform::gtk
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
