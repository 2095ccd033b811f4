// The two managed records of the host link: the running host (`Sidecar`) and the deep links that
// came while no host was connected (`PendingLinks`). Registered empty by the process entry.
//
// Lock order: `PendingLinks` before `Sidecar`, never the other way round. The deep-link handler
// sends (taking `Sidecar` inside `send_to_host`) and queues in one hold of `PendingLinks`, and the
// host start stores the host in `Sidecar` and takes the queue in one hold of `PendingLinks`. So a
// link either finds the host stored and is sent, or is queued before the start takes the queue:
// none is left behind once the host is connected.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/process.h"

namespace brovanite {

struct Sidecar {
  /// Held while a whole line is written to the host and through the whole stop wait.
  std::mutex mu;
  /// The started host with the writer of its standard input; set once the host reported ready,
  /// taken out when it is stopped. Its output and error pipes belong to the reader threads.
  std::optional<platform::Child> child;
};

struct PendingLinks {
  std::mutex mu;
  /// Full URL texts in arrival order; emptied after the host's ready line.
  std::vector<std::string> links;
};

}  // namespace brovanite
