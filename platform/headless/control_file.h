// Follows the headless control file like `tail -f`: every complete JSON line appended to it is
// handed to a callback on the follower's own thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/base/json.h"
#include "platform/base/threads.h"

namespace platform::headless {

class ControlFile {
 public:
  /// Creates the file when it is missing and follows it from its start, so that lines written
  /// before the shell started are applied too.
  ControlFile(std::string path, std::function<void(Json)> on_line);
  ~ControlFile();
  ControlFile(const ControlFile&) = delete;
  ControlFile& operator=(const ControlFile&) = delete;

 private:
  void follow();

  std::string path_;
  std::function<void(Json)> on_line_;
  std::atomic<bool> stop_{false};
  JoinableThread thread_;
};

}  // namespace platform::headless
