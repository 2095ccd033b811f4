// The basic URL parser's state machine. It walks the input's UTF-8 bytes; see url_encode.h for
// why bytes and code points give the same result here.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/url.h"
#include "platform/base/url_encode.h"
#include "platform/base/url_record.h"

namespace platform {
namespace {

using namespace url_detail;

constexpr int kEof = -1;

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// Whether `s` starts with a drive letter that is the whole of `s` or is followed by / \ ? or #.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignore_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

// The path's first segment, for a path kept as "/seg/seg".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

void shorten_path(Record& r) {
  if (r.scheme == "file" && !r.path.empty() && r.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(r.path))) {
    return;
  }
  const std::size_t slash = r.path.rfind('/');
  if (slash != std::string::npos) r.path.resize(slash);
}

bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }

// For input that has no valid scheme and no base: "1http://x" or "ht tp://x" meant a scheme, "/x"
// or "x" was a relative reference.
std::string no_base_error(std::string_view input) {
  const std::size_t colon = input.find(':');
  if (colon != std::string_view::npos && input.substr(0, colon).find_first_of("/\\?#") == std::string_view::npos) {
    return "invalid URL scheme";
  }
  return "relative URL without a base";
}

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  Result<Url> run();

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
                                                                : kEof;
  }
  std::string_view rest() const { return in_.substr(static_cast<std::size_t>(p_)); }
  bool base_is_file() const { return base_ != nullptr && base_->scheme_view() == "file"; }
  void copy_base_path_and_query() {
    r_.path.assign(base_->path_view());
    r_.has_query = UrlAccess::has_query(*base_);
    r_.query.assign(base_->query().value_or(std::string_view()));
  }
  void start_query() {
    r_.has_query = true;
    r_.query.clear();
    state_ = State::Query;
  }
  void start_fragment() {
    r_.has_fragment = true;
    r_.fragment.clear();
    state_ = State::Fragment;
  }
  // Ends the authority, path or port: these characters start what follows.
  bool ends_component(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (r_.special && c == '\\');
  }
  // The bytes from the current one up to (not including) the first for which `stop` holds or the
  // end; the pointer is left on the last of them. The current byte must not be a stop byte.
  template <class Stop>
  std::string_view take_run(Stop stop) {
    const auto start = static_cast<std::size_t>(p_);
    std::size_t end = start + 1;
    while (end < in_.size() && !stop(static_cast<unsigned char>(in_[end]))) ++end;
    p_ = static_cast<std::ptrdiff_t>(end) - 1;
    return in_.substr(start, end - start);
  }
  Status step(int c);
  Status end_host(bool before_port);
  Status end_port();
  Status file_host();
  void end_segment(int c);

  std::string_view in_;
  const Url* base_;
  Record r_;
  State state_ = State::SchemeStart;
  std::string buffer_;
  std::ptrdiff_t p_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

Result<Url> Parser::run() {
  const auto n = static_cast<std::ptrdiff_t>(in_.size());
  for (;;) {
    if (auto status = step(at(p_)); !status) return std::unexpected(std::move(status.error()));
    if (p_ >= n) break;
    ++p_;
  }
  // The offsets in `Url` are 32-bit.
  const std::size_t size = r_.scheme.size() + r_.username.size() + r_.password.size() + r_.host.text.size() +
                           r_.path.size() + r_.query.size() + r_.fragment.size() + 16;
  if (size > 0xffffffffU) return fail("URL too long");
  return UrlAccess::build(r_);
}

Status Parser::end_host(bool before_port) {
  if (buffer_.empty() && (before_port || r_.special)) return fail("empty host");
  auto host = host_parse(buffer_, r_.special);
  if (!host) return std::unexpected(std::move(host.error()));
  r_.has_host = true;
  r_.host = std::move(*host);
  buffer_.clear();
  state_ = before_port ? State::Port : State::PathStart;
  return {};
}

Status Parser::end_port() {
  if (!buffer_.empty()) {
    unsigned long value = 0;
    for (char d : buffer_) {
      value = value * 10 + static_cast<unsigned long>(d - '0');
      if (value > 65535) return fail("invalid port number");
    }
    if (static_cast<int>(value) == r_.default_port) {
      r_.port.reset();
    } else {
      r_.port = static_cast<std::uint16_t>(value);
    }
    buffer_.clear();
  }
  state_ = State::PathStart;
  --p_;
  return {};
}

Status Parser::file_host() {
  --p_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x" names a drive, not a host; the buffer becomes the first path segment.
    state_ = State::Path;
    return {};
  }
  if (!buffer_.empty()) {
    auto host = host_parse(buffer_, true);
    if (!host) return std::unexpected(std::move(host.error()));
    if (host->text == "localhost") *host = Host{};
    r_.host = std::move(*host);
    buffer_.clear();
  } else {
    r_.host = Host{};
  }
  r_.has_host = true;
  state_ = State::PathStart;
  return {};
}

void Parser::end_segment(int c) {
  const bool slash = c == '/' || (r_.special && c == '\\');
  if (is_double_dot(buffer_)) {
    shorten_path(r_);
    if (!slash) r_.path.push_back('/');
  } else if (is_single_dot(buffer_)) {
    if (!slash) r_.path.push_back('/');
  } else {
    if (r_.scheme == "file" && r_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
    r_.path.push_back('/');
    r_.path += buffer_;
  }
  buffer_.clear();
  if (c == '?') start_query();
  if (c == '#') start_fragment();
}

Status Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
        state_ = State::Scheme;
      } else {
        state_ = State::NoScheme;
        --p_;
      }
      return {};

    case State::Scheme:
      if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
      } else if (c == ':') {
        set_scheme(r_, buffer_);
        buffer_.clear();
        if (r_.scheme == "file") {
          state_ = State::File;
        } else if (r_.special && base_ != nullptr && base_->scheme_view() == r_.scheme) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (r_.special) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (at(p_ + 1) == '/') {
          state_ = State::PathOrAuthority;
          ++p_;
        } else {
          r_.opaque_path = true;
          state_ = State::OpaquePath;
        }
      } else {
        // Not a scheme after all: read the input again from its start as a relative reference.
        buffer_.clear();
        state_ = State::NoScheme;
        p_ = -1;
      }
      return {};

    case State::NoScheme:
      if (base_ == nullptr) return fail(no_base_error(in_));
      if (base_->has_opaque_path()) {
        if (c != '#') return fail("relative URL with a cannot-be-a-base base");
        set_scheme(r_, base_->scheme_view());
        r_.opaque_path = true;
        copy_base_path_and_query();
        start_fragment();
      } else {
        state_ = base_is_file() ? State::File : State::Relative;
        --p_;
      }
      return {};

    case State::SpecialRelativeOrAuthority:
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::Relative;
        --p_;
      }
      return {};

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --p_;
      }
      return {};

    case State::Relative:
      set_scheme(r_, base_->scheme_view());
      if (c == '/' || (r_.special && c == '\\')) {
        state_ = State::RelativeSlash;
      } else {
        UrlAccess::copy_authority(*base_, r_);
        copy_base_path_and_query();
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          r_.has_query = false;
          r_.query.clear();
          shorten_path(r_);
          state_ = State::Path;
          --p_;
        }
      }
      return {};

    case State::RelativeSlash:
      if (r_.special && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        UrlAccess::copy_authority(*base_, r_);
        state_ = State::Path;
        --p_;
      }
      return {};

    case State::SpecialAuthoritySlashes:
      state_ = State::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && at(p_ + 1) == '/') {
        ++p_;
      } else {
        --p_;
      }
      return {};

    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --p_;
      }
      return {};

    case State::Authority:
      if (c == '@') {
        // Only the last "@" ends the credentials; earlier ones belong to them.
        if (at_sign_seen_) (password_token_seen_ ? r_.password : r_.username) += "%40";
        at_sign_seen_ = true;
        for (char b : buffer_) {
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_encoded(password_token_seen_ ? r_.password : r_.username, static_cast<unsigned char>(b),
                         kUserinfoSet);
        }
        buffer_.clear();
      } else if (ends_component(c)) {
        if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += take_run([&](int b) { return b == '@' || ends_component(b); });
      }
      return {};

    case State::Host:
      if (c == ':' && !inside_brackets_) return end_host(true);
      if (ends_component(c)) {
        --p_;
        return end_host(false);
      }
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_ += take_run([&](int b) { return b == ':' || b == '[' || b == ']' || ends_component(b); });
      return {};

    case State::Port:
      if (is_ascii_digit(c)) {
        buffer_.push_back(static_cast<char>(c));
        return {};
      }
      if (ends_component(c)) return end_port();
      return fail("invalid port number");

    case State::File:
      set_scheme(r_, "file");
      r_.has_host = true;
      r_.host = Host{};
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_is_file()) {
        UrlAccess::copy_host(*base_, r_);
        copy_base_path_and_query();
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          r_.has_query = false;
          r_.query.clear();
          if (!starts_with_windows_drive_letter(rest())) {
            shorten_path(r_);
          } else {
            r_.path.clear();
          }
          state_ = State::Path;
          --p_;
        }
      } else {
        state_ = State::Path;
        --p_;
      }
      return {};

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
      } else {
        if (base_is_file()) {
          UrlAccess::copy_host(*base_, r_);
          const std::string_view drive = first_segment(base_->path_view());
          if (!starts_with_windows_drive_letter(rest()) && is_normalized_windows_drive_letter(drive)) {
            r_.path.push_back('/');
            r_.path += drive;
          }
        }
        state_ = State::Path;
        --p_;
      }
      return {};

    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') return file_host();
      buffer_.push_back(static_cast<char>(c));
      return {};

    case State::PathStart:
      if (r_.special) {
        state_ = State::Path;
        if (c != '/' && c != '\\') --p_;
      } else if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        state_ = State::Path;
        if (c != '/') --p_;
      }
      return {};

    case State::Path:
      if (ends_component(c)) {
        end_segment(c);
      } else {
        append_encoded(buffer_, take_run([&](int b) { return ends_component(b); }), kPathSet);
      }
      return {};

    case State::OpaquePath:
      if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        append_encoded(r_.path, take_run([](int b) { return b == '?' || b == '#'; }), kC0ControlSet);
      }
      return {};

    case State::Query:
      if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        append_encoded(r_.query, take_run([](int b) { return b == '#'; }),
                       r_.special ? kSpecialQuerySet : kQuerySet);
      }
      return {};

    case State::Fragment:
      if (c != kEof) append_encoded(r_.fragment, take_run([](int) { return false; }), kFragmentSet);
      return {};
  }
  return {};
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

Result<Url> url_parse(std::string_view input, const Url* base) {
  if (!is_valid_utf8(input)) return fail("invalid UTF-8");
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string cleaned;
  bool has_tab_or_newline = false;
  for (char c : input) has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
  if (has_tab_or_newline) {
    cleaned.reserve(input.size());
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    }
    input = cleaned;
  }
  return Parser(input, base).run();
}

}  // namespace platform
