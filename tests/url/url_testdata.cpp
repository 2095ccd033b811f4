/*
 * Turns a JSON array of URL test entries into UrlCase values. The raw text goes through
 * replace_lone_surrogates before the JSON parser sees it, because the parser throws on an escape
 * of half a surrogate pair. Unreadable files, parse errors and entries without an input come back
 * as a failed Result naming the path. The candidate list is separate from loading: a caller picks
 * a path and hands it to load_url_cases.
 */
#include "tests/url/url_testdata.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace brovanite::testing {
namespace {

constexpr std::string_view kRelativePath = "/tests/url/data/urltestdata.json";

// Setting bit 0x20 folds 'A'-'F' onto 'a'-'f', so "D83D" and "d83d" both give 0xD83D. Four digits
// reach at most 0xFFFF, so -1 cannot be mistaken for a value.
int hex4(std::string_view s) {
  int v = 0;
  for (char c : s) {
    v *= 16;
    if (c >= '0' && c <= '9') {
      v += c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      v += (c | 0x20) - 'a' + 10;
    } else {
      return -1;
    }
  }
  return v;
}

// The code unit of a "\uXXXX" escape at `i`, or -1.
int escape_at(std::string_view text, std::size_t i) {
  // The length test comes first, so `i` may lie past the end, as it can when the caller looks
  // ahead by six.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  return hex4(text.substr(i + 2, 4));
}

}  // namespace

std::vector<std::string> url_testdata_candidates() {
  std::vector<std::string> out;
  if (const char* dir = std::getenv("BROVANITE_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
    out.push_back(std::string(dir) + std::string(kRelativePath));
  }
#ifdef BROVANITE_SOURCE_DIR_AT_BUILD
  out.push_back(std::string(BROVANITE_SOURCE_DIR_AT_BUILD) + std::string(kRelativePath));
#endif
  return out;
}

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const int unit = escape_at(text, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int next = escape_at(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        // Eleven, not twelve, because the loop adds one more.
        i += 11;
      } else {
        out += "\\uFFFD";
        // Steps over this escape alone, so a following one is judged afresh and may still start a
        // valid pair.
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      // Any other escape, "\\" included, is copied whole so its second character is not re-read.
      out.append(text.substr(i, 2));
      i += 1;
    }
  }
  return out;
}

platform::Result<std::vector<UrlCase>> load_url_cases(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return platform::fail("cannot open " + path);
  std::stringstream text;
  text << file.rdbuf();
  nlohmann::json data;
  try {
    data = nlohmann::json::parse(replace_lone_surrogates(text.str()));
  } catch (const nlohmann::json::exception& e) {
    return platform::fail(path + ": " + e.what());
  }
  if (!data.is_array()) return platform::fail(path + ": not a JSON array");
  std::vector<UrlCase> cases;
  static const char* const kFields[] = {"href", "protocol", "username", "password", "host",  "hostname",
                                        "port", "pathname", "search",   "hash",     "origin"};
  for (std::size_t i = 0; i < data.size(); ++i) {
    const nlohmann::json& item = data[i];
    // A skipped string still uses up an index, so in ["note", {...}] the first case has index 1.
    if (item.is_string()) continue;
    if (!item.is_object() || !item.contains("input") || !item["input"].is_string()) {
      return platform::fail(path + ": entry " + std::to_string(i) + " has no input");
    }
    UrlCase c;
    c.index = i;
    c.input = item["input"].get<std::string>();
    if (item.contains("base") && item["base"].is_string()) c.base = item["base"].get<std::string>();
    c.failure = item.value("failure", false);
    for (const char* field : kFields) {
      // Absent or non-string fields stay out of `expected` and are therefore not compared.
      if (item.contains(field) && item[field].is_string()) c.expected[field] = item[field].get<std::string>();
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace brovanite::testing
