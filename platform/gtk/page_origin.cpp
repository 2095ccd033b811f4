#include "platform/gtk/page_origin.h"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "platform/web/app_origin.h"

namespace platform::gtk {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse_uri(std::string_view text) {
  std::string copy(text);
  return UriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

int default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

/// Whether `host` (as GLib gives it, percent-decoded) can stand in an origin: a name or address
/// of the characters a host may have, or an IPv6 address. Anything else (an "@" left of a second
/// userinfo, a "/", a ":" or blanks and control characters decoded from escapes) would make an
/// origin that reads back as another one.
bool origin_host(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
  }
  for (unsigned char c : host) {
    if (c >= 0x80 || std::isalnum(c)) continue;
    if (std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

std::string origin_of(std::string_view url) {
  auto uri = parse_uri(url);
  if (!uri) return "null";
  std::string scheme = lower(g_uri_get_scheme(uri.get()));
  if (default_port(scheme) < 0 && scheme != kAppScheme) return "null";
  const char* host_text = g_uri_get_host(uri.get());
  if (host_text == nullptr || *host_text == '\0' || !origin_host(host_text)) return "null";
  std::string host = lower(host_text);
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string origin = scheme + "://" + host;
  int port = g_uri_get_port(uri.get());
  if (port >= 0 && port != default_port(scheme)) origin += ":" + std::to_string(port);
  return origin;
}

std::optional<std::string> app_page_path(std::string_view url) {
  auto uri = parse_uri(url);
  if (!uri || lower(g_uri_get_scheme(uri.get())) != kAppScheme) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || lower(host) != kAppHost || g_uri_get_port(uri.get()) != -1) return std::nullopt;
  std::string path = g_uri_get_path(uri.get());
  return path.empty() ? "/" : path;
}

}  // namespace platform::gtk
