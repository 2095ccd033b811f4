#include "platform/base/url.h"

#include <array>

#include "platform/base/url_record.h"

namespace platform {

namespace url_detail {

void set_scheme(Record& record, std::string_view scheme) {
  struct Special {
    std::string_view name;
    int default_port;
  };
  static constexpr std::array<Special, 6> kSpecial = {
      {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", -1}}};
  if (record.scheme != scheme) record.scheme.assign(scheme);
  record.special = false;
  record.default_port = -1;
  for (const Special& s : kSpecial) {
    if (s.name == scheme) {
      record.special = true;
      record.default_port = s.default_port;
      break;
    }
  }
}

}  // namespace url_detail

namespace {

std::uint32_t pos(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

}  // namespace

Url UrlAccess::build(const url_detail::Record& r) {
  Url url;
  std::string& h = url.href_;
  h.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.text.size() + r.path.size() +
            r.query.size() + r.fragment.size() + 16);
  h += r.scheme;
  url.scheme_end_ = pos(h);
  h += ':';
  if (r.has_host) {
    h += "//";
    url.username_begin_ = pos(h);
    h += r.username;
    url.username_end_ = pos(h);
    if (!r.password.empty()) h += ':';
    url.password_begin_ = pos(h);
    h += r.password;
    url.password_end_ = pos(h);
    if (!r.username.empty() || !r.password.empty()) h += '@';
    url.host_begin_ = pos(h);
    h += r.host.text;
    url.host_end_ = pos(h);
    if (r.port) {
      h += ':';
      h += std::to_string(*r.port);
    }
    url.port_end_ = pos(h);
    url.host_kind_ = r.host.kind;
  } else {
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = pos(h);
    url.host_begin_ = url.host_end_ = url.port_end_ = pos(h);
    url.host_kind_ = HostKind::None;
    // Without "/." a path starting with an empty segment would read back as an authority.
    if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') h += "/.";
  }
  url.path_begin_ = pos(h);
  h += r.path;
  url.path_end_ = pos(h);
  if (r.has_query) {
    h += '?';
    h += r.query;
  }
  url.query_end_ = pos(h);
  if (r.has_fragment) {
    h += '#';
    h += r.fragment;
  }
  url.port_ = r.port;
  url.opaque_path_ = r.opaque_path;
  url.special_ = r.special;
  url.has_query_ = r.has_query;
  url.has_fragment_ = r.has_fragment;
  return url;
}

void UrlAccess::copy_host(const Url& base, url_detail::Record& r) {
  r.has_host = base.host_kind_ != HostKind::None;
  r.host.text.assign(base.hostname_view());
  r.host.kind = base.host_kind_;
}

void UrlAccess::copy_authority(const Url& base, url_detail::Record& r) {
  r.username.assign(base.view(base.username_begin_, base.username_end_));
  r.password.assign(base.view(base.password_begin_, base.password_end_));
  copy_host(base, r);
  r.port = base.port_;
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const {
  if (!has_query_ || query_end_ - path_end_ <= 1) return {};
  return slice(path_end_, query_end_);
}

std::string Url::hash() const {
  const auto size = static_cast<std::uint32_t>(href_.size());
  if (!has_fragment_ || size - query_end_ <= 1) return {};
  return slice(query_end_, size);
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return view(path_end_ + 1, query_end_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return view(query_end_ + 1, static_cast<std::uint32_t>(href_.size()));
}

std::string Url::origin() const {
  const std::string_view s = scheme_view();
  if (s == "blob") {
    // A blob URL made by a page carries the origin of the URL it wraps.
    auto inner = url_parse(path_view());
    if (inner && (inner->scheme_view() == "http" || inner->scheme_view() == "https")) return inner->origin();
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out;
    out.reserve(s.size() + 3 + port_end_ - host_begin_);
    out += s;
    out += "://";
    out += view(host_begin_, port_end_);
    return out;
  }
  return "null";
}

}  // namespace platform
