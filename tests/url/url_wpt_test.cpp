// Every case of the web-platform-tests URL data: each listed field must match, or parsing must
// fail when the case says so. Further files in the same format can be named in URL_TESTDATA
// (paths separated by ':').

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "tests/url/url_testdata.h"

namespace brovanite::testing {
namespace {

using platform::Url;
using platform::url_parse;

// Cases this parser does not pass, by input, each with the reason.
const std::map<std::string, std::string>& known_failures() {
  // libidn2 adds IDNA2008's DISALLOWED check to UTS #46 processing and has no flag to leave it
  // out: U+2603 (snowman) is valid under UTS #46 (status NV8), so the URL Standard maps the host
  // to "xn--n3h", while libidn2 refuses it.
  static const std::map<std::string, std::string> kKnown = {
      {"ftp://%e2%98%83", "libidn2 refuses U+2603, which UTS #46 accepts (IDNA2008 DISALLOWED)"},
      {"https://%e2%98%83", "libidn2 refuses U+2603, which UTS #46 accepts (IDNA2008 DISALLOWED)"},
  };
  return kKnown;
}

std::string field(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username();
  if (name == "password") return url.password();
  if (name == "host") return url.host();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  if (name == "origin") return url.origin();
  return "(unknown field " + name + ")";
}

// What is wrong with one case, or "" when it passes.
std::string check_case(const UrlCase& c) {
  std::optional<Url> base;
  if (c.base) {
    auto parsed = url_parse(*c.base);
    if (!parsed) {
      if (c.failure) return {};
      return "base " + *c.base + " failed to parse: " + parsed.error().message;
    }
    base = std::move(*parsed);
  }
  auto url = url_parse(c.input, base ? &*base : nullptr);
  if (c.failure) {
    if (url) return "parsed as " + url->href() + " but should fail";
    return {};
  }
  if (!url) return "failed: " + url.error().message;
  std::ostringstream out;
  for (const auto& [name, want] : c.expected) {
    const std::string got = field(*url, name);
    if (got != want) out << name << " is \"" << got << "\", want \"" << want << "\"; ";
  }
  // The serialization must read back as itself.
  auto again = url_parse(url->href());
  if (!again) {
    out << "href does not parse again: " << again.error().message;
  } else if (again->href() != url->href()) {
    out << "href parses again as " << again->href();
  }
  return out.str();
}

struct Outcome {
  std::size_t cases = 0;
  std::size_t failed = 0;
  std::size_t known = 0;
};

Outcome run_file(const std::string& path) {
  Outcome outcome;
  auto cases = load_url_cases(path);
  if (!cases) {
    ADD_FAILURE() << cases.error().message;
    return outcome;
  }
  for (const UrlCase& c : *cases) {
    ++outcome.cases;
    const std::string problem = check_case(c);
    const auto known = known_failures().find(c.input);
    if (known != known_failures().end()) {
      ++outcome.known;
      if (problem.empty()) {
        ADD_FAILURE() << path << " #" << c.index << " input \"" << c.input
                      << "\" passes now: remove it from the known failures";
      }
      continue;
    }
    if (!problem.empty()) {
      ++outcome.failed;
      ADD_FAILURE() << path << " #" << c.index << " input \"" << c.input << "\" base "
                    << (c.base ? "\"" + *c.base + "\"" : std::string("null")) << ": " << problem;
    }
  }
  return outcome;
}

TEST(UrlWebPlatformTests, RepositoryDataPasses) {
  std::string found;
  std::string tried;
  for (const std::string& candidate : url_testdata_candidates()) {
    tried += "\n  " + candidate;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      found = candidate;
      break;
    }
  }
  ASSERT_FALSE(found.empty()) << "urltestdata.json not found; tried:" << tried;
  const Outcome outcome = run_file(found);
  EXPECT_GT(outcome.cases, 500u) << "the URL test data looks truncated";
  std::cout << found << ": " << outcome.cases << " cases, " << outcome.failed << " failed, " << outcome.known
            << " known failures\n";
}

TEST(UrlWebPlatformTests, ExtraDataFromEnvironmentPasses) {
  const char* list = std::getenv("URL_TESTDATA");
  if (list == nullptr || *list == '\0') GTEST_SKIP() << "URL_TESTDATA not set";
  std::stringstream paths(list);
  std::string path;
  while (std::getline(paths, path, ':')) {
    if (path.empty()) continue;
    const Outcome outcome = run_file(path);
    std::cout << path << ": " << outcome.cases << " cases, " << outcome.failed << " failed, " << outcome.known
              << " known failures\n";
  }
}

}  // namespace
}  // namespace brovanite::testing
