// The offer of a loopback TCP port to the host: the shell checks that it could listen on
// 127.0.0.1:4630 and lets go of it again at once; the host then binds it itself (or any free port
// when it was taken).
#pragma once

#include <cstdint>
#include <string>

namespace brovanite {

inline constexpr std::uint16_t kHostPort = 4630;

/// True when a TCP listener (not inherited by children, SO_REUSEADDR, backlog 128) could be set up
/// on 127.0.0.1:`port`; the listener is closed again before this returns. A port held only by
/// closing connections counts as free.
bool loopback_port_free(std::uint16_t port);

/// The host's PORT: "4630" when that loopback port is free, else "0".
std::string host_port_offer();

}  // namespace brovanite
