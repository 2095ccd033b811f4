// The example host's side of the line protocol: the ready line and message lines written on
// standard output, and the shell's lines read from standard input into the event log.
#pragma once

#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "examples/host/event_log.h"

namespace example_host {

struct ShellLink {
  std::mutex output;  // one line at a time on standard output, from any thread
  EventLog log;
};

/// Writes "BROVANITE_READY " + `address` + "\n" and flushes.
void write_ready_line(ShellLink& link, std::string_view address);

/// Writes "BROVANITE_SHELL " + `message` as compact JSON + "\n", flushes, and logs the line.
/// The compact form escapes every control character, so a message can never break the line.
/// Answers false when the message cannot be written as JSON text.
bool send_to_shell(ShellLink& link, const nlohmann::json& message);

/// Logs every line the shell writes on standard input until it ends (then returns).
void read_shell_lines(ShellLink& link);

}  // namespace example_host
