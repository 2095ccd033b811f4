// Arbitrary bytes as the address of a committed page. Its origin is "null" or scheme://host[:port]
// of a web scheme or the app scheme, reads back as itself, and is the application's own exactly
// when the page protocol would serve the address.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/gtk/page_origin.h"
#include "platform/web/app_origin.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool known_scheme(std::string_view origin) {
  for (std::string_view scheme : {"http", "https", "ws", "wss", "ftp", "brovanite-app"}) {
    if (origin.starts_with(std::string(scheme) + "://")) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Addresses reach the rule as C strings from WebKit.
  const std::string url(reinterpret_cast<const char*>(data),
                        ::strnlen(reinterpret_cast<const char*>(data), size));
  const std::string origin = platform::gtk::origin_of(url);
  const bool served = platform::gtk::app_page_path(url).has_value();
  check((origin == platform::kAppOrigin) == served);
  if (origin == "null") return 0;
  check(known_scheme(origin));
  check(platform::gtk::origin_of(origin) == origin);
  return 0;
}
