// The two managed records of the host link: the running host (`Sidecar`) and the deep links that
// came while no host was connected (`PendingLinks`). Registered empty by the process entry.
//
// Lock order: `PendingLinks` before `Sidecar`, never the other way round. The deep-link sender
// sends (taking `Sidecar` inside `send_to_host`) and queues in one hold of `PendingLinks`, and the
// host start stores the host in `Sidecar` and takes the queue in one hold of `PendingLinks`. So a
// link either finds the host stored and is sent, or is queued before the start takes the queue:
// none is left behind once the host is connected. The main thread takes neither lock for a link: a
// host that stops reading holds a sender in its write, and with it both locks.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/process.h"

namespace brovanite {

struct Sidecar {
  /// Held while a whole line is written to the host and through the whole stop wait. Timed, so
  /// that a stop can give up waiting for a sender stuck on a host that no longer reads.
  std::timed_mutex mu;
  /// The started host with the writer of its standard input; set once the host reported ready,
  /// taken out when it is stopped. Its output and error pipes belong to the reader threads.
  std::optional<platform::Child> child;

  /// The process id of `child` for a stop that cannot get `mu`: guarded by `pid_mu` alone, set
  /// when the host is stored and cleared (under `pid_mu`) before the host is reaped, so a signal
  /// sent under `pid_mu` never reaches a process that reused the id.
  std::mutex pid_mu;
  pid_t pid = -1;
};

struct PendingLinks {
  std::mutex mu;
  /// Full URL texts in arrival order; emptied after the host's ready line.
  std::vector<std::string> links;

  /// Links handed over on the main thread, waiting for the one sender thread, in arrival order:
  /// the link text and its whole "open" message. Guarded by `outbox_mu` alone, which is never held
  /// while anything waits on the host.
  std::mutex outbox_mu;
  std::deque<std::pair<std::string, platform::Json>> outbox;
  /// A sender thread runs and will take whatever is put in `outbox`.
  bool sending = false;
};

}  // namespace brovanite
