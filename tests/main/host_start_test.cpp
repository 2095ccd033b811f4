// The host start on the headless backend with the test host: the echo before readiness, the
// environment and port, the hand-over of the address, and every start failure as the page and
// standard error show it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "platform/base/url.h"
#include "platform/window/window.h"
#include "src/main/host_start.h"
#include "tests/main/host_fixture.h"

namespace host_tests {
namespace {

using testing_support::eventually;

std::string failure_script(const std::string& text) {
  return brovanite::start_failure_script(platform::json_quote(text));
}

class HostStartTest : public HostLinkTest {
 protected:
  /// Waits for the failure script in the main window's page.
  std::optional<std::string> shown_failure() {
    if (!eventually([&] { return !main_evals().empty(); }, kSoon)) return std::nullopt;
    return main_evals().front();
  }
  bool stdout_has(const std::string& line) {
    return eventually([&] {
      for (const auto& l : out_->lines()) {
        if (l == line) return true;
      }
      return false;
    });
  }
};

TEST_F(HostStartTest, EchoesUntilTheReadyLineThenHandsTheAddressOver) {
  host_steps({record_input_step(), "out before", "send {\"op\":\"nope\",\"id\":\"early\"}",
              "out BROVANITE_READY", "out brovanite_ready http://127.0.0.1:9/", "out",
              // Two spaces, the address, a space and "\r\n".
              "raw-out " + std::string("42524f56414e4954455f524541445920") + "20" +
                  "687474703a2f2f3132372e302e302e313a392f6170703f783d31" + "200d0a",
              "out after", "send {\"op\":\"nope\",\"id\":\"late\"}"});
  start_shell();
  ASSERT_TRUE(host_received("BV_SHELL {\"error\":\"unknown\",\"re\":\"late\"}"));
  ASSERT_TRUE(stdout_has("after"));
  EXPECT_EQ(out_->lines(), (std::vector<std::string>{
                               "before", "BROVANITE_SHELL {\"op\":\"nope\",\"id\":\"early\"}",
                               "BROVANITE_READY", "brovanite_ready http://127.0.0.1:9/", "", "after"}));
  // The address exactly as the host wrote it, trimmed, with the main window's label added.
  ASSERT_TRUE(eventually([&] { return !main_navigations().empty(); }));
  EXPECT_EQ(main_navigations().front(), "http://127.0.0.1:9/app?x=1&window=main");
  // A message before readiness is only echoed: just the update state and the later reply came.
  std::vector<std::string> input = host_input();
  ASSERT_EQ(input.size(), 2u);
  ASSERT_TRUE(input[0].starts_with("BV_SHELL {\"op\":\"update\",\"update\":{\"current\":\"0.8.4\","));
  auto update = platform::json_parse(std::string_view(input[0]).substr(9));
  ASSERT_TRUE(update);
  // The state of a fresh start: exactly its five creation keys.
  std::vector<std::string> keys;
  for (const auto& [key, value] : (*update)["update"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"current", "installable", "state", "supported", "why"}));
  EXPECT_EQ((*update)["update"]["state"], "idle");
  EXPECT_TRUE(main_evals().empty());
}

TEST_F(HostStartTest, GivesTheHostItsEnvironmentInOrder) {
  ASSERT_TRUE(platform::create_dir_all(path("dev/ui/dist/browser/index.html")));
  ASSERT_TRUE(platform::create_dir_all(path("dev/desktop/brovanite/resources/remote")));
  ::setenv("PORT", "1234", 1);
  host_steps({"record-env " + path("env.bin"), "ready http://127.0.0.1:9/"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return platform::path_exists(path("env.bin")); }, kSoon));
  ::unsetenv("PORT");
  std::string raw = read_file(path("env.bin"));
  std::vector<std::string> env;
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t end = raw.find('\0', at);
    env.push_back(raw.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(env.size(), 5u);
  std::vector<std::string> last(env.end() - 5, env.end());
  EXPECT_EQ(last[0], "BROVANITE_REMOTE_DIR=" + path("dev/desktop/brovanite/resources/remote"));
  EXPECT_EQ(last[1], "BROVANITE_UI_DIR=" + path("dev/ui/dist/browser"));
  EXPECT_EQ(last[2], "BROVANITE_EXIT_WITH_STDIN=1");
  EXPECT_EQ(last[3], "BROVANITE_SHELL=1");
  // Other tests may probe the port at the same moment; then the host is offered 0.
  EXPECT_TRUE(last[4] == "PORT=4630" || last[4] == "PORT=0") << last[4];
  // The shell's own environment is passed on, and a variable given to the host appears once.
  EXPECT_NE(std::find(env.begin(), env.end(), "BROVANITE_DATA_DIR=" + path("data")), env.end());
  EXPECT_EQ(
      std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("PORT="); }), 1);
}

TEST_F(HostStartTest, OffersPortZeroWhileAnotherProgramListensOnTheHostPort) {
  platform::Fd held(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(4630);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(held.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(held.get(), 1) != 0) {
    GTEST_SKIP() << "127.0.0.1:4630 is held by another program right now";
  }
  host_steps({"record-env " + path("env.bin"), "ready http://127.0.0.1:9/"});
  start_shell();
  ASSERT_TRUE(eventually([&] { return platform::path_exists(path("env.bin")); }, kSoon));
  std::string raw = read_file(path("env.bin"));
  EXPECT_NE(raw.find(std::string("\0PORT=0\0", 8)), std::string::npos);
  EXPECT_NE(raw.find("BROVANITE_UI_DIR=" + path("dev/ui") + std::string(1, '\0')), std::string::npos);
  EXPECT_EQ(raw.find("BROVANITE_REMOTE_DIR"), std::string::npos);
}

TEST_F(HostStartTest, TheFailureComesBackAtEveryLaterLoadOfTheLoadingPage) {
  ::setenv("BROVANITE_HOST_BIN", path("no-such-host").c_str(), 1);
  start_shell();
  std::optional<std::string> shown = shown_failure();
  ASSERT_TRUE(shown.has_value());
  // A reload of the loading page, as its context menu gives one, loads it afresh.
  auto main = platform::webview_window_by_label(app(), "main");
  ASSERT_TRUE(main.has_value());
  ASSERT_TRUE(platform::webview_navigate(*main, "brovanite-app://localhost/index.html"));
  ASSERT_TRUE(eventually([&] { return main_evals().size() == 2; }, kSoon));
  EXPECT_EQ(main_evals().back(), *shown);
}

TEST_F(HostStartTest, AMissingHostIsAStartFailure) {
  const std::string missing = path("no-such-host");
  ::setenv("BROVANITE_HOST_BIN", missing.c_str(), 1);
  start_shell();
  const std::string text =
      "could not start the Brovanite host (" + missing + "): No such file or directory (os error 2)";
  EXPECT_EQ(shown_failure(), failure_script(text));
  EXPECT_NE(err_->contents().find(text + "\n"), std::string::npos);
  EXPECT_TRUE(main_navigations().empty());
}

TEST_F(HostStartTest, AHostThatCannotBeRunIsAStartFailure) {
  const std::string plain = path("not-executable");
  write_file(plain, "#!/bin/sh\n");
  ::chmod(plain.c_str(), 0644);
  ::setenv("BROVANITE_HOST_BIN", plain.c_str(), 1);
  start_shell();
  EXPECT_EQ(shown_failure(), failure_script("could not start the Brovanite host (" + plain +
                                            "): Permission denied (os error 13)"));
}

TEST_F(HostStartTest, TheFailureTextReachesThePageUnchanged) {
  // A path with a quote, a backslash and a line break in it.
  const std::string odd = path("a \"b\" \\ c\nd");
  ::setenv("BROVANITE_HOST_BIN", odd.c_str(), 1);
  start_shell();
  auto script = shown_failure();
  ASSERT_TRUE(script);
  const std::string prefix = "document.body.textContent = 'Brovanite could not start: ' + ";
  ASSERT_TRUE(script->starts_with(prefix) && script->ends_with(";")) << *script;
  auto literal = platform::json_parse(script->substr(prefix.size(), script->size() - prefix.size() - 1));
  ASSERT_TRUE(literal && literal->is_string());
  EXPECT_EQ(literal->get<std::string>(),
            "could not start the Brovanite host (" + odd + "): No such file or directory (os error 2)");
}

TEST_F(HostStartTest, AHostThatEndsBeforeItsReadyLineIsWordedFromItsErrorLines) {
  struct Case {
    std::vector<std::string> steps;
    std::string text;
  };
  const std::string base = "the Brovanite host stopped while starting";
  const Case cases[] = {
      {{"out one", "out two", "err warning: cache", "err Error: port in use", "err", "exit 3"},
       base + " \u2014 Error: port in use"},
      {{"err first note", "err    second note   ", "exit 0"}, base + " \u2014 second note"},
      {{"out only output", "exit 1"}, base},
      {{"flood-err 50", "err the last error", "exit 0"}, base + " \u2014 the last error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host_steps(c.steps);
    start_shell();
    EXPECT_EQ(shown_failure(), failure_script(c.text));
    EXPECT_NE(err_->contents().find(c.text + "\n"), std::string::npos);
    EXPECT_TRUE(eventually([] { return zombie_children().empty(); }));
    stop_shell();
  }
  EXPECT_TRUE(stdout_has("one") && stdout_has("two"));
}

TEST_F(HostStartTest, InvalidUtf8BeforeReadinessIsAStartFailure) {
  host_steps({"out fine", "raw-out 66 ff 0a", "ready http://127.0.0.1:9/"});
  start_shell();
  EXPECT_EQ(shown_failure(), failure_script("stream did not contain valid UTF-8"));
  // The host is neither waited for nor killed; its input ends, so it exits and is reaped.
  EXPECT_TRUE(eventually([] { return zombie_children().empty(); }));
  EXPECT_TRUE(stdout_has("fine"));
  EXPECT_TRUE(main_navigations().empty());
}

TEST_F(HostStartTest, AnAddressThatDoesNotParseLeavesTheWindowsAlone) {
  host_steps({record_input_step(), "ready", "send {\"op\":\"nope\",\"id\":\"9\"}"});
  start_shell();
  // The host is connected all the same: it gets the update state and its requests are answered.
  ASSERT_TRUE(host_received("BV_SHELL {\"error\":\"unknown\",\"re\":\"9\"}"));
  auto parse_error = platform::url_parse("");
  ASSERT_FALSE(parse_error);
  const std::string line = "bad service URL : " + parse_error.error().message;
  EXPECT_TRUE(eventually([&] { return err_->contents().find(line + "\n") != std::string::npos; }));
  EXPECT_TRUE(host_input().front().starts_with("BV_SHELL {\"op\":\"update\""));
  EXPECT_TRUE(main_navigations().empty());
  EXPECT_TRUE(main_evals().empty());
}

TEST_F(HostStartTest, AHiddenMainWindowStillStartsTheHost) {
  ::setenv("BROVANITE_HIDDEN", "1", 1);
  host_steps({"ready http://127.0.0.1:9/"});
  start_shell();
  ::unsetenv("BROVANITE_HIDDEN");
  EXPECT_FALSE(shell_->backend->window_record("main")->visible);
  EXPECT_TRUE(eventually([&] { return !main_navigations().empty(); }));
}

}  // namespace
}  // namespace host_tests
