// The example host, run as the shell runs it: its ready line, its page, the messages its page
// sends, the shell's lines it keeps for the page, and its end when its input ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/hosts/child.h"

namespace hosts_test {
namespace {

using namespace std::chrono_literals;

// The complete second line the host is expected to print, without its line end. The tests compare
// it byte for byte, so the order of keys and spaces matters.
const std::string kSpaces = R"(BROVANITE_SHELL {"op":"spaces","spaces":[{"id":"personal","name":"Personal"},)"
                            R"({"id":"work","name":"Work"},{"id":"home","name":"Home"}]})";

// A status of 0 means that no usable answer came: the connection failed, or the data lacked the
// HTTP/1.1 prefix or the blank line after the headers.
struct Reply {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// Sends `request` as it is to 127.0.0.1:`port` and reads the answer to its end.
Reply http_exchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return reply;
  }
  // Limits each recv to 10 seconds, so a host that keeps the connection open without sending ends
  // the read loop with an error instead of hanging the test.
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string data;
  char buffer[8192];
  // The body's length is not taken from the headers: the answer ends where the host closes the
  // connection.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) data.append(buffer, static_cast<size_t>(n));
  close(fd);
  size_t end = data.find("\r\n\r\n");
  if (!data.starts_with("HTTP/1.1 ") || end == std::string::npos) return reply;
  // "HTTP/1.1 " is nine characters long, so for "HTTP/1.1 200 OK" the three characters from index
  // 9 are "200".
  reply.status = std::stoi(data.substr(9, 3));
  reply.head = data.substr(0, end);
  reply.body = data.substr(end + 4);
  return reply;
}

std::string own_host(int port) { return "127.0.0.1:" + std::to_string(port); }

Reply get(int port, const std::string& target) {
  return http_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: " + own_host(port) + "\r\n\r\n");
}

// Without an origin the header is left out altogether, which differs from sending an empty one. An
// empty host stands for the host's own address, so that a case can put another name there.
Reply post(int port, const std::string& body, const std::optional<std::string>& origin,
           std::string host = "") {
  if (host.empty()) host = own_host(port);
  std::string request = "POST /send HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\n";
  if (origin) request += "Origin: " + *origin + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return http_exchange(port, request);
}

// Starts the host and reads its first two lines: the ready line and the spaces; answers the port.
int start_example_host(Child& host, const std::string& port_offer) {
  start_child(host, built_program("brovanite-example-host"), {}, {"PORT=" + port_offer});
  // Waiting for the second line with its line end means that the ready line, which must come
  // before it, has been read in full as well.
  EXPECT_TRUE(wait_for_output(host, kSpaces + "\n")) << host.out_text << host.err_text;
  std::smatch match;
  static const std::regex ready(R"(^BROVANITE_READY http://127\.0\.0\.1:(\d+)/\n)");
  if (!std::regex_search(host.out_text, match, ready)) {
    ADD_FAILURE() << "no ready line first: " << host.out_text;
    return 0;
  }
  // Compares the whole output so far, so anything printed before, between or after the two lines
  // fails here.
  EXPECT_EQ(host.out_text, match[0].str() + kSpaces + "\n");
  return std::stoi(match[1].str());
}

TEST(ExampleHost, ServesItsPageForwardsMessagesAndEndsWithItsInput) {
  Child host;
  int port = start_example_host(host, "0");
  ASSERT_GT(port, 0);
  std::string origin = "http://" + own_host(port);

  Reply page = get(port, "/?window=w2&space=work");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("\r\nContent-Type: text/html; charset=utf-8"), std::string::npos) << page.head;
  EXPECT_TRUE(page.body.starts_with("<!doctype html>")) << page.body.substr(0, 80);
  EXPECT_EQ(get(port, "/index.html").status, 404);

  // A line break between tokens never reaches the protocol stream: the message is re-written.
  Reply sent = post(port, "{\"op\":\n\"save\", \"id\":\"t1\"}", origin);
  EXPECT_EQ(sent.status, 200) << sent.body;
  // The expected line differs from what was posted in more than the line break: "id" now stands
  // before "op" and the spaces between tokens are gone.
  EXPECT_TRUE(wait_for_output(host, "BROVANITE_SHELL {\"id\":\"t1\",\"op\":\"save\"}\n")) << host.out_text;

  // The shell's lines are kept for the page.
  std::string reply = R"(BV_SHELL {"path":"/tmp/Page.html","re":"t1"})";
  ASSERT_EQ(write(host.in, (reply + "\n").data(), reply.size() + 1), static_cast<ssize_t>(reply.size() + 1));
  std::string logged = R"("line":"BV_SHELL {\"path\":\"/tmp/Page.html\",\"re\":\"t1\"}")";
  Reply events;
  // The line travels through the host's input pipe while the requests use a socket, so nothing
  // orders the two. The events are asked for again every 10 ms until the line shows up or 10
  // seconds have passed.
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    events = get(port, "/events?since=2");
    if (events.body.contains(logged)) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(events.status, 200);
  EXPECT_NE(events.head.find("\r\nContent-Type: application/json"), std::string::npos);
  // Asking since 2 leaves out event 1 and includes event 2 itself. The last event is 3, so "next"
  // is 4, the number to ask from the next time.
  EXPECT_EQ(events.body,
            R"({"events":[{"from":"host","line":"BROVANITE_SHELL {\"id\":\"t1\",\"op\":\"save\"}","seq":2},)"
            R"({"from":"shell",)" +
                logged + R"(,"seq":3}],"next":4})");

  close_input(host);
  auto status = wait_for_exit(host);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(ExampleHost, RefusesMessagesThatAreNotItsOwnPagesObjects) {
  Child host;
  int port = start_example_host(host, "0");
  ASSERT_GT(port, 0);
  std::string origin = "http://" + own_host(port);
  // Each case is otherwise a plausible post, so the expected status points at the one thing named
  // in "what". The 403 cases carry a valid object, and the 400 cases carry the right origin and
  // host.
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> origin;
    std::string host;
    int status;
  } cases[] = {
      {"no origin", R"({"op":"save"})", std::nullopt, "", 403},
      {"another site", R"({"op":"save"})", "http://example.com", "", 403},
      {"another port", R"({"op":"save"})", "http://127.0.0.1:1", "", 403},
      {"a rebound name", R"({"op":"save"})", origin, "evil.example:" + std::to_string(port), 403},
      {"an array", "[1]", origin, "", 400},
      {"cut short", R"({"op":)", origin, "", 400},
      {"two values", R"({"op":"a"} {"op":"b"})", origin, "", 400},
      {"too deep", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}", origin, "", 400},
      {"not UTF-8", "{\"op\":\"\xff\"}", origin, "", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(post(port, c.body, c.origin, c.host).status, c.status) << c.what;
  EXPECT_EQ(get(port, "/send").status, 405);
  // Written by hand because post() always sends a Content-Length, while this request describes its
  // body by chunks only.
  EXPECT_EQ(http_exchange(port, "POST /send HTTP/1.1\r\nHost: " + own_host(port) + "\r\nOrigin: " + origin +
                                    "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                .status,
            501);
  EXPECT_EQ(http_exchange(port, "GET / HTTP/1.1\r\n\r\n").status, 400);

  // Every answer above was given after the host had decided: nothing reached the shell.
  close_input(host);
  // Waiting for the exit also drains the output to its end, so the search below sees everything
  // the host ever printed.
  ASSERT_TRUE(wait_for_exit(host).has_value());
  // The spaces line is itself a BROVANITE_SHELL line and must be skipped. It starts after the
  // ready line, at offset 40 for a five-digit port, and is 134 characters long. A search from 134
  // therefore begins inside that line, past its prefix, and still finds any later message.
  EXPECT_EQ(host.out_text.find("BROVANITE_SHELL", kSpaces.size()), std::string::npos) << host.out_text;
}

TEST(ExampleHost, FallsBackToAFreePortWhenTheOfferedOneIsTaken) {
  int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in the address is still 0, so the system picks a free one, and getsockname below
  // reads back which.
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
  int taken_port = ntohs(address.sin_port);

  Child host;
  int port = start_example_host(host, std::to_string(taken_port));
  // The port is released only after the host has reported its own, so it was taken during the
  // whole start.
  close(taken);
  ASSERT_GT(port, 0);
  EXPECT_NE(port, taken_port);
  EXPECT_EQ(get(port, "/").status, 200);
}

TEST(ExampleHost, GetsItsPortBackAtOnceAfterARunThatServedAPage) {
  // Declared outside the block because it outlives the first host, which must be gone before the
  // second one asks for the same port.
  int port = 0;
  {
    Child first;
    port = start_example_host(first, "0");
    ASSERT_GT(port, 0);
    // The host ends each answer by closing its end: that end waits in TIME-WAIT after the host.
    EXPECT_EQ(get(port, "/").status, 200);
    close_input(first);
    ASSERT_TRUE(wait_for_exit(first).has_value());
  }
  Child second;
  // A fallback to another free port would also yield a working host, so the test demands the very
  // same number.
  EXPECT_EQ(start_example_host(second, std::to_string(port)), port);
}

}  // namespace
}  // namespace hosts_test
