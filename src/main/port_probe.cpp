#include "src/main/port_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/files.h"

namespace brovanite {

bool loopback_port_free(std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo("127.0.0.1", service.c_str(), &hints, &found) != 0) return false;
  bool free = false;
  for (addrinfo* a = found; a != nullptr && !free; a = a->ai_next) {
    platform::Fd sock(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!sock) continue;
    // As servers bind: a port held only by connections in TIME-WAIT (the host's own, from a run
    // that just ended) is free, so a quick restart keeps the host's origin and the page's data.
    int reuse = 1;
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) continue;
    free = ::bind(sock.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(sock.get(), 128) == 0;
  }
  ::freeaddrinfo(found);
  return free;
}

std::string host_port_offer() { return loopback_port_free(kHostPort) ? std::to_string(kHostPort) : "0"; }

}  // namespace brovanite
