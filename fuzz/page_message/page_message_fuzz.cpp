// Arbitrary bytes as a message of a page to the page bridge. Whatever the page writes, the call
// read from it names no caller (the web view fills that in), and an accepted call reads back the
// same from the message the bridge script would have sent for it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/json.h"
#include "platform/web/page_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = platform::read_page_message(text);
  if (!call) return 0;
  if (!call->window_label.empty() || !call->webview_label.empty() || !call->origin.empty() || call->local)
    std::abort();
  const platform::Json sent{{"cmd", call->command}, {"args", call->args}};
  auto again = platform::read_page_message(platform::json_compact(sent));
  if (!again || again->command != call->command || again->args != call->args) std::abort();
  return 0;
}
