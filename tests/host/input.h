// The test host's standard input: one reader thread collects every line from the start, so no
// line is missed by a step that looks for it later; steps wait on the collected lines, record them
// to files, or stop the reading altogether (to play a host whose input pipe fills up).
#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace test_host {

/// Starts the reader thread. Called once, before the first step.
void start_reading_input();

/// After this returns no further byte is read from stdin, so the writer's pipe fills up and its
/// writes block. Lines read before stay available to `wait_for_line`.
void stop_reading_input();

/// Stops reading as `stop_reading_input` does, and reads on once `pause` has passed (timed on a
/// thread of its own, so steps that block meanwhile do not delay it).
void pause_reading_input(std::chrono::milliseconds pause);

enum class LineMatch { kPrefix, kContains };
enum class WaitResult { kMatched, kInputEnded };

/// Waits for a line that starts with (or contains) `text`, looking from the line after the one
/// the previous wait matched (from the first line for the first wait), so lines that came in
/// before the call count. Answers kInputEnded when stdin ended without such a line; after
/// `stop_reading_input` it waits for ever unless a line already read matches.
WaitResult wait_for_line(LineMatch match, const std::string& text);

/// Waits until stdin has ended (end of file or a read error); for ever after `stop_reading_input`.
void wait_for_input_end();

/// Appends every line read so far, and from now on each new line as it comes, to the file at
/// `path` (created when missing), each followed by "\n" and written at once.
std::expected<void, std::string> record_input_to(const std::string& path);

}  // namespace test_host
