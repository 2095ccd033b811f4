/*
 * Any thread may write protocol lines to standard output, one at a time under the output lock,
 * while read_shell_lines blocks on standard input and feeds the same log.
 */
#include "examples/host/shell_link.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace example_host {
namespace {

// Logged under the same lock as the write, so the log keeps the order of the stream.
void write_line(ShellLink& link, const std::string& line, bool logged) {
  std::lock_guard lock(link.output);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Standard output is usually buffered when it is a pipe, so an unflushed line could wait there
  // unseen.
  std::fflush(stdout);
  if (logged) add_event(link.log, "host", line);
}

}  // namespace

void write_ready_line(ShellLink& link, std::string_view address) {
  write_line(link, "BROVANITE_READY " + std::string(address), false);
}

bool send_to_shell(ShellLink& link, const nlohmann::json& message) {
  std::string line;
  try {
    // dump throws on a string that is not UTF-8; nothing has been written or logged by then.
    line = "BROVANITE_SHELL " + message.dump();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  write_line(link, line, true);
  return true;
}

void read_shell_lines(ShellLink& link) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    add_event(link.log, "shell", line);
  }
}

}  // namespace example_host
