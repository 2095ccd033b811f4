/*
 * Unpacks a whole Brotli stream held in memory by running the decoder over it in a loop, one
 * buffer of output at a time, until the stream ends or fails.
 */
#include "platform/web/brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace platform {

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("out of memory for the Brotli decoder");
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  std::uint8_t buffer[16384];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    auto result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is taken before the result is looked at, since the last round also yields bytes: with
    // 6384 of 16384 left free, 10000 are appended.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return fail("data after the end of the Brotli stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder was given all the input at the start, so a wish for more means the stream is
        // cut short; empty input ends here too.
        return fail("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return fail(std::string("corrupt Brotli stream: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace platform
