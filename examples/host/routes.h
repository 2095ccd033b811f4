// What the example host's web service answers: the page at "/", the log of protocol lines at
// "/events", and "/send", through which the page has the host write a message to the shell.
#pragma once

#include <cstdint>

#include "examples/host/http.h"
#include "examples/host/shell_link.h"

namespace example_host {

/// Answers one request. Only requests addressed to this service by its loopback name and `port`
/// are served, and "/send" only from a page of this service (its Origin), so that neither another
/// site in a browser nor a rebound DNS name can drive the shell through this host.
HttpResponse handle_request(ShellLink& link, std::uint16_t port, const HttpRequest& request);

}  // namespace example_host
