// The script of the test host: the steps it plays, read from its arguments, from a script file or
// from the environment, and checked as a whole before the first step runs.
//
// One step per argument or per line: a step name, then (after exactly one space) its argument,
// taken verbatim. In a script file, empty lines and lines starting with "#" are skipped and one
// "\r" at the end of a line is dropped.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace test_host {

enum class StepKind {
  kOut,             // out TEXT: TEXT + "\n" on stdout
  kErr,             // err TEXT: TEXT + "\n" on stderr
  kRawOut,          // raw-out HEX: the bytes on stdout, nothing added
  kRawErr,          // raw-err HEX: the bytes on stderr, nothing added
  kReady,           // ready URL: "BROVANITE_READY " + URL + "\n" on stdout
  kSend,            // send JSON: "BROVANITE_SHELL " + JSON + "\n" on stdout (JSON not checked)
  kWaitLine,        // wait-line [PREFIX]: wait for an input line starting with PREFIX
  kWaitContains,    // wait-contains TEXT: wait for an input line containing TEXT
  kSleep,           // sleep MS
  kExit,            // exit CODE: end at once with CODE (0 to 255)
  kIgnoreStdinEnd,  // ignore-stdin-end: the end of stdin no longer ends the host
  kStopReading,     // stop-reading: read nothing more from stdin
  kPauseReading,    // pause-reading MS: read nothing from stdin for MS, while the steps go on
  kCloseOut,        // close-out: close stdout (the host runs on)
  kSendRequests,    // send-requests N: N requests with an unknown op, ids "r1" ... "rN", on stdout
  kFlood,           // flood N: N lines "line 1" ... "line N" on stdout
  kFloodErr,        // flood-err N: the same on stderr
  kLongLine,        // long-line BYTES: one line of BYTES "x" characters on stdout
  kRecordEnv,       // record-env FILE: the environment, each "KEY=VALUE" ended by a NUL byte
  kRecordInput,     // record-input FILE: append every input line + "\n" to FILE
};

struct Step {
  StepKind kind;
  std::string text;               // TEXT, URL, JSON, PREFIX, FILE, or the bytes decoded from HEX
  unsigned long long number = 0;  // MS, CODE, N, BYTES
};

/// Parses one step; the error says what is wrong with it.
std::expected<Step, std::string> parse_step(std::string_view line);

/// Splits a script file's contents into step lines (skips empty and "#" lines, drops one "\r").
std::vector<std::string> script_lines(std::string_view contents);

/// Builds the whole script from the program's arguments (each one a step; "--script FILE" inserts
/// FILE's steps at that place). Without arguments the script comes from the environment:
/// BROVANITE_TEST_HOST_SCRIPT (a script file's path) and then BROVANITE_TEST_HOST_STEPS (the text
/// of a script file). An error names the faulty step.
std::expected<std::vector<Step>, std::string> load_script(const std::vector<std::string>& args);

}  // namespace test_host
