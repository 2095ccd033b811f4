// libFuzzer target for the URL parser: the input is parsed alone, against fixed bases of each
// kind, and (split at its first newline) as a base and a reference to resolve against it. Every
// URL that parses must serialize to text that parses again to the same URL; anything else aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/url.h"

namespace {

using platform::Url;
using platform::url_parse;

void check_round_trip(const platform::Result<Url>& url, std::string_view input) {
  if (!url) return;
  const auto again = url_parse(url->href());
  const bool same = again && again->href() == url->href() && again->host_kind() == url->host_kind() &&
                    again->has_opaque_path() == url->has_opaque_path() &&
                    again->pathname() == url->pathname() && again->search() == url->search() &&
                    again->hash() == url->hash() && again->host() == url->host() &&
                    again->username() == url->username() && again->password() == url->password();
  if (!same) {
    std::fprintf(stderr, "input:  \"%.*s\"\nhref:   \"%s\"\nagain:  \"%s\"\n", static_cast<int>(input.size()),
                 input.data(), url->href().c_str(),
                 again ? again->href().c_str() : again.error().message.c_str());
    std::abort();
  }
  (void)url->origin();
  (void)url->port();
}

const Url& fixed_base(int which) {
  static const Url kBases[] = {
      *url_parse("https://user:pw@example.com:8080/a/b/c?q=1#f"),
      *url_parse("file:///C:/dir/file.txt"),
      *url_parse("sc://host/a/b?q"),
      *url_parse("mailto:someone@example.com"),
      *url_parse("sc:/a/b"),
  };
  return kBases[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_round_trip(url_parse(input), input);
  for (int i = 0; i < 5; ++i) check_round_trip(url_parse(input, &fixed_base(i)), input);
  if (const std::size_t nl = input.find('\n'); nl != std::string_view::npos) {
    const auto base = url_parse(input.substr(0, nl));
    if (base) check_round_trip(url_parse(input.substr(nl + 1), &*base), input);
  }
  return 0;
}
