// Reading the web-platform-tests URL data (urltestdata.json format) for the URL tests and the
// benchmark: where the repository's copy lives, and the cases of one file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace brovanite::testing {

struct UrlCase {
  std::size_t index = 0;  // position in the file's array, to find the case again
  std::string input;
  std::optional<std::string> base;  // null base: parse without one
  bool failure = false;
  std::map<std::string, std::string> expected;  // href, protocol, ... origin: those present
};

/// Candidate paths of tests/url/data/urltestdata.json: in the source tree named by the
/// BROVANITE_SOURCE_DIR environment variable, then in the tree this program was built from.
std::vector<std::string> url_testdata_candidates();

/// Replaces JSON escapes of lone UTF-16 surrogates with \uFFFD, as a browser does when such a
/// string reaches the URL parser; UTF-8 text cannot hold them and the JSON reader refuses them.
std::string replace_lone_surrogates(std::string_view json_text);

/// The cases of one file; comment strings are skipped.
platform::Result<std::vector<UrlCase>> load_url_cases(const std::string& path);

}  // namespace brovanite::testing
