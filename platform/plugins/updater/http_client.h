// The updater's HTTPS client, on libcurl: GET requests over TLS checked against the system's CA
// store, proxies taken from the environment (https_proxy, no_proxy, ...), a total time limit and a
// read limit, and the body handed over chunk by chunk as it arrives. Only https addresses are
// fetched, redirects included; certificate and host-name checks are never turned off.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/plugins/updater/updater_error.h"

namespace platform {

/// How a client is built: the description that the updater passes through its client
/// configuration hook before every request.
struct HttpClientConfig {
  /// The longest wait for the next data (also while connecting); zero means no limit.
  std::chrono::milliseconds read_timeout{0};
  /// The limit from the start of connecting to the last byte of the response; zero means none.
  std::chrono::milliseconds total_timeout{0};
  /// A file of CA certificates to trust instead of the system's store. Set only by programs that
  /// bring their own CA (tests); certificates are checked either way.
  std::string ca_file;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// The first value of header `name` (compared without regard to ASCII case).
std::optional<std::string> http_header_get(const HttpHeaders& headers, std::string_view name);

struct HttpHandlers {
  /// Called once with the final response's status and headers, before its first chunk (or at its
  /// end when it has no body). Answering false stops the transfer without an error.
  std::function<bool(long status, const HttpHeaders& headers)> on_head;
  /// Called for every chunk of the body. Answering false stops the transfer without an error.
  std::function<bool(std::string_view chunk)> on_chunk;
};

struct HttpOutcome {
  long status = 0;
  /// A handler answered false.
  bool stopped = false;
};

/// Runs one GET request. A failure of the client (address, connection, TLS, time limit, a response
/// cut short) is an `HttpFailure` error whose `timeout` tells a passed time limit apart.
UpdaterResult<HttpOutcome> http_get(const HttpClientConfig& config, const std::string& url,
                                    const HttpHeaders& headers, const HttpHandlers& handlers);

}  // namespace platform
