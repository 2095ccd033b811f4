// The file, path, opaque path, query and fragment states of the URL parser, and the path rules
// they share with the relative states: dot segments and Windows drive letters.

#include "platform/base/url_parser.h"

namespace platform::url_detail {
namespace {

// Accepts the "|" spelling found in input. end_segment rewrites it to ":", which is why checks on
// stored paths use the stricter test below.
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

// `lower` must already be lower case, as only `a` is folded.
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
  // Removing a prefix from an empty view is undefined, so the empty path returns early. "/C:/x"
  // gives "C:".
  if (path.empty()) return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

}  // namespace

void shorten_path(Record& r) {
  // Searching from index 1 skips the leading slash, so finding no other means there is a single
  // segment: "/C:" stays, while "/C:/a" becomes "/C:".
  if (r.scheme == "file" && !r.path.empty() && r.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(r.path))) {
    return;
  }
  const std::size_t slash = r.path.rfind('/');
  if (slash != std::string::npos) r.path.resize(slash);
}

Status Parser::file_host() {
  // Steps back for every outcome, so that the next state sees the byte that ended the host.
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

// Adds the finished segment to the path as "/" plus its text, then acts on the byte that ended it.
// A dot segment at the end still leaves a slash: "/a/b/.." gives "/a/", but "/a/b/../c" gives
// "/a/c".
void Parser::end_segment(int c) {
  const bool slash = c == '/' || (r_.special && c == '\\');
  // The buffer is already percent-encoded, but "%" is not in the path set, so a "%2e" from the
  // input arrives here unchanged.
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

Status Parser::step_path(int c) {
  switch (state_) {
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
          // A drive letter replaces the whole base path: "D|/x" gives "/D:/x" whatever drive the
          // base is on.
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
      // ":" is collected like any other byte, which lets "C:" reach file_host as a drive. A file
      // URL thus has no port, and "h:1" fails as a host.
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
        // Goes straight into the path, with no segments and no dot handling. The C0 set leaves
        // spaces and quotes as they are.
        append_encoded(r_.path, take_run([](int b) { return b == '?' || b == '#'; }), kC0ControlSet);
      }
      return {};

    case State::Query:
      if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        // The special set also covers the apostrophe: "?a'b" is stored as "a%27b" for http and
        // unchanged for a non-special scheme.
        append_encoded(r_.query, take_run([](int b) { return b == '#'; }),
                       r_.special ? kSpecialQuerySet : kQuerySet);
      }
      return {};

    case State::Fragment:
      // Nothing ends a fragment but the input, so a second "#" is part of it and is not encoded.
      if (c != kEof) append_encoded(r_.fragment, take_run([](int) { return false; }), kFragmentSet);
      return {};

    default:
      return {};
  }
}

}  // namespace platform::url_detail
