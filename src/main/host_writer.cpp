#include "src/main/host_writer.h"

#include "src/main/sidecar.h"

namespace brovanite {

std::string shell_line(const platform::Json& message) {
  std::string line = "BV_SHELL ";
  line += platform::json_compact(message);
  line += '\n';
  return line;
}

bool send_to_host(const platform::AppHandle& app, const platform::Json& message) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  std::string line = shell_line(message);
  std::lock_guard lock(sidecar.mu);
  if (!sidecar.child || !sidecar.child->has_stdin()) return false;
  // Written straight to the pipe, unbuffered: a host that stops reading blocks this sender, and
  // every other sender waits for the lock rather than interleaving.
  return sidecar.child->write_all(line).has_value();
}

}  // namespace brovanite
