/*
 * Turns a message into one line and writes it to the host's input under the `Sidecar` lock.
 */
#include "src/link/host_writer.h"

#include "src/link/sidecar.h"

namespace brovanite {

std::string shell_line(const platform::Json& message) {
  std::string line = "BV_SHELL ";
  line += platform::json_compact(message);
  line += '\n';
  return line;
}

HostSend write_to_host(const platform::AppHandle& app, const platform::Json& message) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  // Built before the lock is taken, so other senders wait for the write alone and not for the JSON
  // text.
  std::string line = shell_line(message);
  std::lock_guard lock(sidecar.mu);
  if (!sidecar.child || !sidecar.child->has_stdin()) return HostSend::NoHost;
  return sidecar.child->write_all(line) ? HostSend::Sent : HostSend::Failed;
}

bool send_to_host(const platform::AppHandle& app, const platform::Json& message) {
  return write_to_host(app, message) == HostSend::Sent;
}

}  // namespace brovanite
