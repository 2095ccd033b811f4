/*
 * Serialises each JSON value to one line, then stores it in memory and, if the file opened, on
 * disk under a single lock, so both keep the same order.
 */
#include "platform/headless/trace_writer.h"

namespace platform::headless {

TraceWriter::TraceWriter(const std::string& path) {
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

TraceWriter::~TraceWriter() {
  if (file_) std::fclose(file_);
}

void TraceWriter::write(const Json& line) {
  std::string text = json_compact(line) + "\n";
  std::lock_guard lock(mu_);
  lines_.push_back(line);
  if (file_) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
}

std::vector<Json> TraceWriter::lines() {
  std::lock_guard lock(mu_);
  return lines_;
}

}  // namespace platform::headless
