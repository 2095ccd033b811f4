/*
 * Runs one blocking HTTPS GET through libcurl and streams the answer to the caller's handlers.
 * http_get keeps a Transfer on its stack and lends it to three curl callbacks, which collect
 * headers, deliver the head once and then the body chunks, and watch for stalls. The handlers
 * therefore run on the calling thread, before http_get returns. A handler that returns false ends
 * the request as a normal outcome marked as stopped; an HTTP error status is also an outcome, and
 * only failures of the transfer itself become an UpdaterError.
 */
#include "platform/plugins/updater/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

void global_init() {
  // Concurrent first requests wait here until curl's process-wide set-up has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpHandlers* handlers = nullptr;
  CURL* curl = nullptr;
  HttpHeaders headers;
  bool head_sent = false;
  bool stopped = false;
  std::chrono::milliseconds read_timeout{0};
  Clock::time_point last_activity = Clock::now();
  bool read_timed_out = false;
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;

  void touch() { last_activity = Clock::now(); }

  // Called at most once per request, guarded by head_sent at both call sites. A missing on_head
  // counts as consent.
  void send_head() {
    head_sent = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (handlers->on_head && !handlers->on_head(status, headers)) stopped = true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->touch();
  const std::string_view line = trim_ows(std::string_view(data, n));
  // Every response of a redirect chain starts with its status line; only the last one's headers
  // are kept.
  if (line.starts_with("HTTP/")) {
    t->headers.clear();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    // Splitting at the first colon keeps those inside a value, as in an https address. The blank
    // line that ends the headers has no colon and is skipped; repeated names stay separate
    // entries.
    t->headers.emplace_back(std::string(trim_ows(line.substr(0, colon))),
                            std::string(trim_ows(line.substr(colon + 1))));
  }
  return n;
}

// Returning less than n makes curl abort with CURLE_WRITE_ERROR; the stopped flag lets http_get
// tell the caller's wish from a real failure.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->touch();
  if (!t->head_sent) t->send_head();
  if (t->stopped) return 0;
  if (t->handlers->on_chunk && !t->handlers->on_chunk(std::string_view(data, n))) {
    t->stopped = true;
    return 0;
  }
  return n;
}

// curl also calls this while no data flows, so a silent connection is noticed here. Only changed
// byte counts or callback activity restart the clock: with a 30 s limit, a byte every 20 s keeps
// the transfer alive. A nonzero return aborts it.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  if (down != t->last_down || up != t->last_up) {
    t->last_down = down;
    t->last_up = up;
    t->touch();
  }
  if (t->read_timeout.count() > 0 && Clock::now() - t->last_activity >= t->read_timeout) {
    t->read_timed_out = true;
    return 1;
  }
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string seconds_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

std::optional<std::string> http_header_get(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

UpdaterResult<HttpOutcome> http_get(const HttpClientConfig& config, const std::string& url,
                                    const HttpHeaders& headers, const HttpHandlers& handlers) {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return updater_fail(UpdaterErrorKind::HttpFailure, "the HTTPS client could not be created");
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  for (const auto& [name, value] : headers) {
    // curl sends a header with an empty value only when it is written "Name;", since "Name:" would
    // remove the header instead.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
    // On failure the list built so far still belongs to header_list and is freed on return. On
    // success append returns the head, usually the same pointer, so ownership is released first;
    // reset alone would free the list it is meant to keep.
    if (!next) return updater_fail(UpdaterErrorKind::HttpFailure, "out of memory for the request headers");
    (void)header_list.release();
    header_list.reset(next);
  }

  Transfer t;
  t.handlers = &handlers;
  t.curl = c;
  t.read_timeout = config.read_timeout;
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Applies the https rule to every redirect as well, so one that leads to plain http fails the
  // request.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  if (header_list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this line on_progress would not run and the read
  // timeout would go unenforced.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (config.total_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(config.total_timeout.count()));
  }
  // The same limit bounds the connection phase; at zero, curl's own default stays in force.
  if (config.read_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.read_timeout.count()));
  }
  if (!config.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, config.ca_file.c_str());

  t.touch();
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  if (rc == CURLE_OK) {
    // An answer without a body, such as a 204, never reaches on_body, so its head is delivered
    // here.
    if (!t.head_sent) t.send_head();
    return HttpOutcome{status, t.stopped};
  }
  if (rc == CURLE_WRITE_ERROR && t.stopped) return HttpOutcome{status, true};

  UpdaterError error;
  error.kind = UpdaterErrorKind::HttpFailure;
  // A stall ends with curl's aborted-by-callback code, not its timeout code, so the flag is
  // checked first and the error marked as a timeout by hand.
  if (t.read_timed_out) {
    error.timeout = true;
    error.message =
        "error sending request for url (" + url + "): no data came for " + seconds_text(config.read_timeout);
  } else {
    error.timeout = rc == CURLE_OPERATION_TIMEDOUT;
    const std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    error.message = "error sending request for url (" + url + "): " + detail;
  }
  return std::unexpected(std::move(error));
}

}  // namespace platform
