// Arbitrary bytes as the message a second launch hands the running instance (any process of the
// same user can send one). What the decoder accepts must survive the encoder: one line, decoded
// again to the same argument list and folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/plugins/instance/instance_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  auto launch = platform::decode_second_launch(message);
  if (!launch) return 0;
  const std::string encoded = platform::encode_second_launch(*launch);
  // The instance reads a hand-over up to its first newline.
  if (encoded.find('\n') != encoded.size() - 1) std::abort();
  auto again = platform::decode_second_launch(std::string_view(encoded).substr(0, encoded.size() - 1));
  if (!again || again->args != launch->args || again->cwd != launch->cwd) std::abort();
  return 0;
}
