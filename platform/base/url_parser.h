// The basic URL parser's state machine, shared by url_parser.cpp (scheme and authority states)
// and url_path.cpp (file, path, query and fragment states). It walks the input's UTF-8 bytes; see
// url_encode.h for why bytes and code points give the same result here. Internal to the url* files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/url.h"
#include "platform/base/url_encode.h"
#include "platform/base/url_record.h"

namespace platform::url_detail {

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

inline bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

/// Removes the path's last segment, except a file URL's lone drive letter.
void shorten_path(Record& r);

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  Result<Url> run();

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size()
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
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
  // The file, path, query and fragment states (url_path.cpp).
  Status step_path(int c);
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

}  // namespace platform::url_detail
