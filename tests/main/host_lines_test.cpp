// The rules of the host's lines: which are messages, where each message goes, how its keys are
// read, and the exact form of the shell's lines.
#include <gtest/gtest.h>

#include "src/link/host_writer.h"
#include "src/main/host_lines.h"

namespace brovanite {
namespace {

using platform::Json;

// The sixteen bytes are the fifteen of "BROVANITE_SHELL" and one space. Without them in exactly
// this form the line is ordinary output and is echoed. With them it is never echoed: it is a
// message if the rest parses as one JSON value, and is dropped if not.
TEST(HostLines, ClassifiesLinesByTheirFirstSixteenBytes) {
  struct Case {
    std::string line;
    HostLineKind kind;
  };
  // The 200 nested arrays are well-formed JSON and are dropped for their depth. Spaces around the
  // value do no harm, and the value need not be an object: a number or a string is a message too.
  const Case cases[] = {
      {"", HostLineKind::Echo},
      {"hello", HostLineKind::Echo},
      {"BROVANITE_SHELL", HostLineKind::Echo},
      {"BROVANITE_SHELL{\"op\":\"x\"}", HostLineKind::Echo},
      {"brovanite_shell {\"op\":\"x\"}", HostLineKind::Echo},
      {" BROVANITE_SHELL {\"op\":\"x\"}", HostLineKind::Echo},
      {"BROVANITE_READY http://x/", HostLineKind::Echo},
      {"BROVANITE_SHELL ", HostLineKind::Dropped},
      {"BROVANITE_SHELL {\"op\":\"nope\",\"id\":\"1\"", HostLineKind::Dropped},
      {"BROVANITE_SHELL {} {}", HostLineKind::Dropped},
      {"BROVANITE_SHELL nope", HostLineKind::Dropped},
      {"BROVANITE_SHELL " + std::string(200, '[') + std::string(200, ']'), HostLineKind::Dropped},
      {"BROVANITE_SHELL {\"op\":\"nope\"}", HostLineKind::Message},
      {"BROVANITE_SHELL   {\"op\":\"nope\"}  ", HostLineKind::Message},
      {"BROVANITE_SHELL [1,2]", HostLineKind::Message},
      {"BROVANITE_SHELL 42", HostLineKind::Message},
      {"BROVANITE_SHELL \"text\"", HostLineKind::Message},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_host_line(c.line).kind, c.kind) << c.line;
}

TEST(HostLines, ReadyLineNeedsItsExactPrefixAndIsTrimmed) {
  EXPECT_EQ(ready_line_address("BROVANITE_READY http://127.0.0.1:4630/"), "http://127.0.0.1:4630/");
  EXPECT_EQ(ready_line_address("BROVANITE_READY   http://a/ \t"), "http://a/");
  // Trimming covers Unicode spaces, here U+3000 in front and U+00A0 behind, as well as the ASCII
  // ones.
  EXPECT_EQ(ready_line_address("BROVANITE_READY \u3000http://a/\u00a0"), "http://a/");
  // An empty address and no address are different answers: the prefix with its space makes this a
  // ready line, while the same word without the space, as in the next check, does not.
  EXPECT_EQ(ready_line_address("BROVANITE_READY "), "");
  EXPECT_EQ(ready_line_address("BROVANITE_READY"), std::nullopt);
  EXPECT_EQ(ready_line_address("BROVANITE_READYhttp://a/"), std::nullopt);
  EXPECT_EQ(ready_line_address("brovanite_ready http://a/"), std::nullopt);
}

TEST(HostLines, RoutesOnlyExactStringOps) {
  struct Case {
    Json message;
    MessageRoute route;
  };
  // Ops are compared byte for byte, so a capital letter or a trailing space makes a different op.
  // Everything without a route of its own becomes a Request, also a missing or non-string op and a
  // message that is no object, so no message is left without a route. Extra keys such as "count"
  // play no part.
  const Case cases[] = {
      {Json{{"op", "notify"}}, MessageRoute::Notify},
      {Json{{"op", "unnotify"}}, MessageRoute::Unnotify},
      {Json{{"op", "badge"}, {"count", 3}}, MessageRoute::Badge},
      {Json{{"op", "spaces"}}, MessageRoute::Spaces},
      {Json{{"op", "window-space"}}, MessageRoute::WindowSpace},
      {Json{{"op", "focus-window"}}, MessageRoute::FocusWindow},
      {Json{{"op", "close-window"}}, MessageRoute::CloseWindow},
      {Json{{"op", "Notify"}}, MessageRoute::Request},
      {Json{{"op", "notify "}}, MessageRoute::Request},
      {Json{{"op", "open-window"}}, MessageRoute::Request},
      {Json{{"op", 1}}, MessageRoute::Request},
      {Json{{"op", nullptr}}, MessageRoute::Request},
      {Json::object(), MessageRoute::Request},
      {Json::array({"notify"}), MessageRoute::Request},
      {Json("notify"), MessageRoute::Request},
      {Json(7), MessageRoute::Request},
  };
  for (const Case& c : cases) EXPECT_EQ(route_message(c.message), c.route) << c.message.dump();
}

TEST(HostLines, RequestIdIsTheStringIdOrEmpty) {
  EXPECT_EQ(request_id(Json{{"id", "17"}}), "17");
  EXPECT_EQ(request_id(Json{{"id", ""}}), "");
  // A numeric id is not turned into text: 17 reads as empty, just like a missing id.
  EXPECT_EQ(request_id(Json{{"id", 17}}), "");
  EXPECT_EQ(request_id(Json::object()), "");
  // The array holds the text "id" as an element, which is not a key.
  EXPECT_EQ(request_id(Json::array({"id"})), "");
}

TEST(HostLines, NotifyKeysAreReadLeniently) {
  NotifyMessage full =
      read_notify(Json{{"op", "notify"}, {"tag", "t"}, {"title", "T"}, {"body", "B"}, {"onlyAway", false}});
  EXPECT_FALSE(full.only_away);
  EXPECT_EQ(full.tag, "t");
  EXPECT_EQ(full.title, "T");
  EXPECT_EQ(full.body, "B");
  EXPECT_TRUE(notify_has_content(full));

  // Only an exact false turns the away test off.
  for (const Json& away : {Json(true), Json(0), Json("false"), Json(nullptr)}) {
    // 0, "false" and null might pass for false elsewhere, but here they leave the away test on, as
    // does a missing key in the check below.
    EXPECT_TRUE(read_notify(Json{{"onlyAway", away}}).only_away) << away.dump();
  }
  EXPECT_TRUE(read_notify(Json::object()).only_away);

  // A key of the wrong type reads as if it were absent: the tag 5 becomes "" and not "5", and the
  // title beside it is still read.
  NotifyMessage odd = read_notify(Json{{"tag", 5}, {"title", "T"}, {"body", Json::array()}});
  EXPECT_EQ(odd.tag, "");
  EXPECT_EQ(odd.body, "");
  // A title alone is not enough content, and neither is a tag alone, as the next check shows.
  EXPECT_FALSE(notify_has_content(odd));
  EXPECT_FALSE(notify_has_content(read_notify(Json{{"tag", "t"}, {"title", ""}})));
}

TEST(ShellLine, IsCompactWithKeysInByteOrder) {
  // The keys come out sorted whatever order they were given in, so the line's exact bytes can be
  // compared. The closing newline is part of the result.
  EXPECT_EQ(shell_line(Json{{"op", "open"}, {"url", "brovanite://x"}, {"front", "main"}}),
            "BV_SHELL {\"front\":\"main\",\"op\":\"open\",\"url\":\"brovanite://x\"}\n");
  EXPECT_EQ(shell_line(Json{{"re", "5"}, {"error", "unknown"}}),
            "BV_SHELL {\"error\":\"unknown\",\"re\":\"5\"}\n");
  // Byte order puts capitals before "_" and "_" before small letters: B is 0x42, _ is 0x5F and a
  // is 0x61. The values' own letters do not affect it.
  EXPECT_EQ(shell_line(Json{{"b", "Z"}, {"a", "z"}, {"B", 1}, {"_", 0.5}}),
            "BV_SHELL {\"B\":1,\"_\":0.5,\"a\":\"z\",\"b\":\"Z\"}\n");
  // A newline inside a value is escaped, which keeps the message on one line, with the final "\n"
  // as its only line break. Other control characters are escaped as well, while é goes out as
  // plain UTF-8.
  EXPECT_EQ(shell_line(Json{{"t", "a\"b\\c\n\u0001\u00e9"}}),
            "BV_SHELL {\"t\":\"a\\\"b\\\\c\\n\\u0001\u00e9\"}\n");
}

}  // namespace
}  // namespace brovanite
