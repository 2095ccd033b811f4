// Saves windows.json over and over, alternating two record lists, until it is killed. The kill
// test runs it and ends it with SIGKILL at random moments.
//
//   saved-writer-loop <path> <name-length>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/windows/saved_file.h"
#include "tests/windows/kill_records.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string path = argv[1];
  const std::size_t name_length = std::strtoul(argv[2], nullptr, 10);
  const std::vector<brovanite::Win> lists[2] = {kill_test_records('a', name_length),
                                                kill_test_records('b', name_length)};
  for (unsigned long i = 0;; ++i) brovanite::write_saved(path, lists[i % 2]);
}
