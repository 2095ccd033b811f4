// Every case of the web-platform-tests URL data: each listed field must match, or parsing must
// fail when the case says so. Further files in the same format can be named in URL_TESTDATA
// (paths separated by ':').

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "tests/url/url_testdata.h"

namespace brovanite::testing {
namespace {

using platform::Url;
using platform::url_parse;

// Maps the field names collected by load_url_cases to accessors. A name added there needs a branch
// here, otherwise the fallback text appears as the mismatching value.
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
      // A base that does not parse satisfies a case that expects failure; for other cases it is a
      // problem in itself.
      if (c.failure) return {};
      return "base " + *c.base + " failed to parse: " + parsed.error().message;
    }
    base = std::move(*parsed);
  }
  // The parser takes the base by pointer, null when the case has none, so `base` is kept in a
  // local that outlives the call.
  auto url = url_parse(c.input, base ? &*base : nullptr);
  if (c.failure) {
    if (url) return "parsed as " + url->href() + " but should fail";
    return {};
  }
  if (!url) return "failed: " + url.error().message;
  // Mismatches are gathered instead of returned at the first one, so a single run shows every
  // wrong field. An empty stream means the case passed.
  std::ostringstream out;
  for (const auto& [name, want] : c.expected) {
    const std::string got = field(*url, name);
    if (got != want) out << name << " is \"" << got << "\", want \"" << want << "\"; ";
  }
  // The serialization must read back as itself.
  auto again = url_parse(url->href());
  // The second parse was given no base, so the href has to be complete on its own.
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
};

// ADD_FAILURE does not stop the test, so the cases after a failing one still run. A file that
// cannot be loaded fails the test and yields a count of zero.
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
    // With the error_code overload a missing or inaccessible candidate gives false instead of
    // throwing, and the search moves on.
    if (std::filesystem::is_regular_file(candidate, ec)) {
      found = candidate;
      break;
    }
  }
  ASSERT_FALSE(found.empty()) << "urltestdata.json not found; tried:" << tried;
  const Outcome outcome = run_file(found);
  // An empty array loads without error and would pass with nothing checked; the lower bound
  // catches that.
  EXPECT_GT(outcome.cases, 500u) << "the URL test data looks truncated";
  std::cout << found << ": " << outcome.cases - outcome.failed << " of " << outcome.cases << " cases pass\n";
}

TEST(UrlWebPlatformTests, ExtraDataFromEnvironmentPasses) {
  const char* list = std::getenv("URL_TESTDATA");
  if (list == nullptr || *list == '\0') GTEST_SKIP() << "URL_TESTDATA not set";
  std::stringstream paths(list);
  std::string path;
  while (std::getline(paths, path, ':')) {
    // "a.json::b.json" splits into three pieces, and the empty middle one is passed over.
    if (path.empty()) continue;
    const Outcome outcome = run_file(path);
    std::cout << path << ": " << outcome.cases - outcome.failed << " of " << outcome.cases << " cases pass\n";
  }
}

}  // namespace
}  // namespace brovanite::testing
