// Input clean-up, the scheme, relative and authority states of the URL parser, and its entry
// point.

#include "platform/base/url_parser.h"

namespace platform {
namespace url_detail {
namespace {

// The end-of-input value -1 and bytes from 0x80 up match none of these tests, so either one ends a
// scheme.
bool is_scheme_byte(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// For input that has no valid scheme and no base: "1http://x" or "ht tp://x" meant a scheme, "/x"
// or "x" was a relative reference.
std::string no_base_error(std::string_view input) {
  // The colon counts only when no delimiter precedes it: "a/b:c" is reported as a relative
  // reference.
  const std::size_t colon = input.find(':');
  if (colon != std::string_view::npos &&
      input.substr(0, colon).find_first_of("/\\?#") == std::string_view::npos) {
    return "invalid URL scheme";
  }
  return "relative URL without a base";
}

}  // namespace

// Feeds one byte at a time to step, then the end-of-input value so that the last state can finish.
// States steer the loop through p_: after `--p_` the new state sees the same byte again, and
// setting p_ to -1 rereads the input from its start.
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
      // Checking after each digit keeps the value at 655359 or less, so a long digit string cannot
      // overflow.
      if (value > 65535) return fail("invalid port number");
    }
    // The scheme's default port is stored as no port, so writing it out or leaving it off gives
    // the same record.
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

Status Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart:
      if (is_ascii_alpha(c)) {
        // The scheme state would collect these one by one and then go on at the ":", or read the
        // input again from its start when something else follows them.
        const std::string_view run = take_run([](int b) { return !is_scheme_byte(b); });
        // take_run left p_ on the last byte of the run, so this looks at the first byte that
        // cannot belong to a scheme.
        if (at(p_ + 1) == ':') {
          buffer_.resize(run.size());
          for (std::size_t i = 0; i < run.size(); ++i) buffer_[i] = ascii_lower(run[i]);
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          p_ = -1;
        }
      } else {
        state_ = State::NoScheme;
        --p_;
      }
      return {};

    case State::Scheme:
      if (is_scheme_byte(c)) {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
      } else if (c == ':') {
        // Must come before the tests below, which read the new scheme from r_. "http:x" is
        // relative to a base with the same scheme but otherwise starts an authority, "foo:/x" may
        // still turn out to have one, and "mailto:x" gets an opaque path.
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
        // An opaque path has no segments to resolve against, so only a reference made of a
        // fragment can use such a base.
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
        // The slash already passed is not read again, because end_segment writes a "/" before each
        // segment: "foo:/x" still gets "/x".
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
        // Copy first, then drop what the reference replaces: an empty reference or a fragment
        // keeps the base's path and query, and "?" keeps only the path.
        copy_base_path_and_query();
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          // A path in the reference discards the base's query and last segment: "x" against
          // "/a/b?q" gives "/a/x".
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
        // For "/x" only the authority is inherited; the path has not been copied and starts empty.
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
        // Only the first ":" separates the name from the password, and later ones are encoded:
        // "u:p:q@" gives the password "p%3Aq".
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
        // The buffer holds the raw bytes since the last "@", so its size is the distance to go
        // back. The extra 1 makes up for the loop's increment, and Host then starts on the first
        // of them.
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += take_run([&](int b) { return b == '@' || ends_component(b); });
      }
      return {};

    case State::Host:
      // A ":" within brackets belongs to an IPv6 address and does not start a port.
      if (c == ':' && !inside_brackets_) return end_host(true);
      if (ends_component(c)) {
        --p_;
        return end_host(false);
      }
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      // take_run does not test the current byte, so a bracket, or a ":" inside brackets, is taken
      // as the first byte of the run.
      buffer_ += take_run([&](int b) { return b == ':' || b == '[' || b == ']' || ends_component(b); });
      return {};

    case State::Port:
      if (is_ascii_digit(c)) {
        buffer_.push_back(static_cast<char>(c));
        return {};
      }
      if (ends_component(c)) return end_port();
      return fail("invalid port number");

    default:
      return step_path(c);
  }
}

}  // namespace url_detail

Result<Url> url_parse(std::string_view input, const Url* base) {
  using url_detail::is_c0_or_space;
  using url_detail::is_valid_utf8;
  if (!is_valid_utf8(input)) return fail("invalid UTF-8");
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string cleaned;
  // Three memchr scans beat one byte loop on the short inputs this usually sees.
  if (input.find('\t') != std::string_view::npos || input.find('\n') != std::string_view::npos ||
      input.find('\r') != std::string_view::npos) {
    // These bytes are dropped wherever they stand, so a line break within "http" does not spoil
    // the scheme.
    cleaned.reserve(input.size());
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    }
    // The parser reads through this view until run returns, so `cleaned` has to live as long as
    // the function.
    input = cleaned;
  }
  return url_detail::Parser(input, base).run();
}

}  // namespace platform
