/*
 * Turns the host's arguments, or two environment variables when there are none, into a list of
 * typed steps. `load_script` first gathers the lines from all sources in order, then hands each to
 * `parse_step`, which looks the name up in `kSteps` and decodes the rest as the table says. Errors
 * travel back as text, and the first one ends the loading, so a script with a bad step yields no
 * steps at all.
 */
#include "tests/host/script.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace test_host {
namespace {

// Decides how `parse_step` reads what follows the name, and whether it may be absent.
enum class ArgKind { kNone, kText, kOptionalText, kHex, kNumber, kCode };

struct StepName {
  std::string_view name;
  StepKind kind;
  ArgKind arg;
};

// The size must equal the number of rows: a larger one would leave rows with an empty name, which
// a line beginning with a space would match.
constexpr std::array<StepName, 20> kSteps{{
    {"out", StepKind::kOut, ArgKind::kOptionalText},
    {"err", StepKind::kErr, ArgKind::kOptionalText},
    {"raw-out", StepKind::kRawOut, ArgKind::kHex},
    {"raw-err", StepKind::kRawErr, ArgKind::kHex},
    {"ready", StepKind::kReady, ArgKind::kOptionalText},
    {"send", StepKind::kSend, ArgKind::kOptionalText},
    {"wait-line", StepKind::kWaitLine, ArgKind::kOptionalText},
    {"wait-contains", StepKind::kWaitContains, ArgKind::kText},
    {"sleep", StepKind::kSleep, ArgKind::kNumber},
    {"exit", StepKind::kExit, ArgKind::kCode},
    {"ignore-stdin-end", StepKind::kIgnoreStdinEnd, ArgKind::kNone},
    {"stop-reading", StepKind::kStopReading, ArgKind::kNone},
    {"pause-reading", StepKind::kPauseReading, ArgKind::kNumber},
    {"close-out", StepKind::kCloseOut, ArgKind::kNone},
    {"send-requests", StepKind::kSendRequests, ArgKind::kNumber},
    {"flood", StepKind::kFlood, ArgKind::kNumber},
    {"flood-err", StepKind::kFloodErr, ArgKind::kNumber},
    {"long-line", StepKind::kLongLine, ArgKind::kNumber},
    {"record-env", StepKind::kRecordEnv, ArgKind::kText},
    {"record-input", StepKind::kRecordInput, ArgKind::kText},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits in pairs; spaces between the pairs are allowed for readability.
std::optional<std::string> decode_hex(std::string_view hex) {
  std::string bytes;
  // The first digit of an unfinished pair, or -1 between pairs.
  int high = -1;
  for (char c : hex) {
    // A space inside a pair falls through to the digit check and fails: "0a ff" is accepted, "0 a"
    // is not.
    if (c == ' ' && high < 0) continue;
    int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      // "41" becomes 4 * 16 + 1 = 65, the byte "A".
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  // Refuses a digit left without its partner, and also input that yields no bytes.
  if (high >= 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<unsigned long long> decode_number(std::string_view text) {
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `from_chars` stops at the first character that is not a digit, so the end is compared to
  // refuse "12ms". Signs, leading spaces and values too large for the type are refused as well.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<std::string, std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read the script file " + path);
  std::ostringstream contents;
  contents << in.rdbuf();
  return std::move(contents).str();
}

}  // namespace

std::expected<Step, std::string> parse_step(std::string_view line) {
  // Only the first space separates, so any further spaces belong to the argument: "out  a" prints
  // " a".
  size_t space = line.find(' ');
  std::string_view name = line.substr(0, space);
  // Keeps "no argument" apart from an empty one: "stop-reading" followed by a space has an empty
  // argument and is refused.
  std::optional<std::string_view> arg;
  if (space != std::string_view::npos) arg = line.substr(space + 1);

  for (const StepName& step : kSteps) {
    if (step.name != name) continue;
    std::string quoted = "step '" + std::string(line) + "': ";
    switch (step.arg) {
      case ArgKind::kNone:
        if (arg) return std::unexpected(quoted + "takes no argument");
        return Step{step.kind, {}};
      case ArgKind::kOptionalText:
        return Step{step.kind, std::string(arg.value_or(""))};
      case ArgKind::kText:
        if (!arg || arg->empty()) return std::unexpected(quoted + "needs an argument");
        return Step{step.kind, std::string(*arg)};
      case ArgKind::kHex: {
        // A missing argument is decoded as empty text, which `decode_hex` refuses, so both cases
        // give the same message.
        std::optional<std::string> bytes = decode_hex(arg.value_or(""));
        if (!bytes) return std::unexpected(quoted + "needs pairs of hex digits");
        return Step{step.kind, std::move(*bytes)};
      }
      case ArgKind::kNumber:
      case ArgKind::kCode: {
        std::optional<unsigned long long> number = decode_number(arg.value_or(""));
        // An exit status keeps only the low 8 bits, so 256 would reach the parent as 0.
        if (!number || (step.arg == ArgKind::kCode && *number > 255)) {
          return std::unexpected(quoted + (step.arg == ArgKind::kCode ? "needs an exit code from 0 to 255"
                                                                      : "needs a decimal number"));
        }
        return Step{step.kind, {}, *number};
      }
    }
  }
  return std::unexpected("unknown step '" + std::string(line) + "'");
}

std::vector<std::string> script_lines(std::string_view contents) {
  std::vector<std::string> lines;
  while (!contents.empty()) {
    size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // The last line may lack a newline. `npos + 1` would wrap to 0 and read the same line for
    // ever, so that case is handled apart.
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines are not trimmed: a "#" after a space starts no comment, and the line is parsed as a
    // step.
    if (line.empty() || line.front() == '#') continue;
    lines.emplace_back(line);
  }
  return lines;
}

std::expected<std::vector<Step>, std::string> load_script(const std::vector<std::string>& args) {
  std::vector<std::string> lines;
  // The environment counts only when there are no arguments; the script file's steps then come
  // before those listed in the variable.
  if (args.empty()) {
    if (const char* path = std::getenv("BROVANITE_TEST_HOST_SCRIPT")) {
      auto contents = read_file(path);
      if (!contents) return std::unexpected(contents.error());
      for (std::string& line : script_lines(*contents)) lines.push_back(std::move(line));
    }
    if (const char* steps = std::getenv("BROVANITE_TEST_HOST_STEPS")) {
      for (std::string& line : script_lines(steps)) lines.push_back(std::move(line));
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--script") {
      // An argument is taken whole as one step, without the skipping of comments and blank lines
      // that script files get.
      lines.push_back(args[i]);
      continue;
    }
    if (i + 1 == args.size()) return std::unexpected("--script needs a file");
    // Moves past the file name, so that it is not read as a step itself.
    auto contents = read_file(args[++i]);
    if (!contents) return std::unexpected(contents.error());
    for (std::string& line : script_lines(*contents)) lines.push_back(std::move(line));
  }

  std::vector<Step> steps;
  for (const std::string& line : lines) {
    auto step = parse_step(line);
    if (!step) return std::unexpected(step.error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace test_host
