// The two record lists that the kill test's saving program alternates between.
#pragma once

#include <string>
#include <vector>

#include "src/windows/registry.h"

inline std::vector<brovanite::Win> kill_test_records(char fill, std::size_t name_length) {
  std::vector<brovanite::Win> records;
  for (int i = 1; i <= 12; ++i) {
    std::string label = i == 1 ? "main" : "w" + std::to_string(i);
    records.push_back(brovanite::Win{label, "space" + std::to_string(i), std::string(name_length, fill),
                                     brovanite::Bounds{i * 10.5, i * 20.25, 1440, 900}});
  }
  return records;
}
