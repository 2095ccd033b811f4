// Feeds arbitrary bytes through LineReader from a memory file and checks what every line must be;
// each line also goes through the JSON reader, whose values must survive the compact writer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int raw = ::memfd_create("fuzz-lines", MFD_CLOEXEC);
  if (raw < 0) return 0;
  platform::Fd fd(raw);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!platform::fd_write_all(fd.get(), bytes) || ::lseek(fd.get(), 0, SEEK_SET) != 0) return 0;
  platform::LineReader reader(std::move(fd));
  std::size_t total = 0;
  for (;;) {
    platform::Result<std::optional<std::string>> line = reader.next_line();
    if (!line || !*line) break;
    const std::string& text = **line;
    // A line never holds its "\n", is valid UTF-8, and all lines together are no longer than the input.
    if (text.find('\n') != std::string::npos || !platform::is_valid_utf8(text)) std::abort();
    total += text.size() + 1;
    if (total > size + 1) std::abort();
    if (platform::Result<platform::Json> value = platform::json_parse(text)) {
      platform::Result<platform::Json> again = platform::json_parse(platform::json_compact(*value));
      if (!again || *again != *value) std::abort();
    }
  }
  // Once done, the reader stays done.
  platform::Result<std::optional<std::string>> after = reader.next_line();
  if (!after || *after) std::abort();
  return 0;
}
