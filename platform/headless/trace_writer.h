// The headless backend's trace: every window and desktop effect as one JSON object, kept for the
// test API and, when a trace file is set, appended to it and flushed as it happens.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/json.h"

namespace platform::headless {

class TraceWriter {
 public:
  /// `path` empty: no trace file. A file that cannot be opened leaves the trace in memory only.
  explicit TraceWriter(const std::string& path);
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  /// Thread-safe; lines keep the order of the calls.
  void write(const Json& line);
  /// Every line written so far.
  std::vector<Json> lines();

 private:
  std::mutex mu_;
  std::vector<Json> lines_;
  std::FILE* file_ = nullptr;
};

}  // namespace platform::headless
