// The small plugins on the headless backend: the deep-link plugin's argument rule and current links,
// the single-instance hand-over between two applications on one socket folder, the blocking save
// dialog and the opener.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/plugins/basic/deep_link.h"
#include "platform/plugins/basic/dialog.h"
#include "platform/plugins/basic/opener.h"
#include "platform/plugins/basic/single_instance.h"
#include "tests/support/test_app.h"

namespace {

using platform::Json;
using testing_support::eventually;
using testing_support::TestApp;
using namespace std::chrono_literals;

// Checks the deep-link rule by direct calls, and the plugins inside applications built on the
// headless backend. The launch arguments are state of the whole process, so a test sets them
// before it builds the application that should see them. The single-instance tests play both sides
// in one process: a running instance and later launches meet on a socket in a folder made for that
// test. Callbacks arrive on the loop's thread, so what they record is guarded by a mutex and
// mostly awaited by polling.
const std::vector<std::string> kSchemes{"brovanite"};

// Builds what main() would receive: one pointer for each argument and a closing null that the
// count leaves out. The pointers lead into this call's own copy of the strings and are valid only
// until it returns.
void set_launch_args(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  platform::record_launch_args(static_cast<int>(args.size()), argv.data());
}

// The identifier also names the instance socket, so socket_path() below has to change with it. The
// settings are passed as JSON text under the plugin's name.
platform::AppContext context_with_schemes(const char* settings = R"({"desktop":{"schemes":["brovanite"]}})") {
  platform::AppContext context;
  context.config.app_identifier = "test.brovanite.plugins";
  context.config.plugin_settings.emplace("deep-link", Json::parse(settings));
  return context;
}

// ---- deep link ------------------------------------------------------------------------------------

TEST(DeepLinkArgs, ExactlyOneUrlOfAConfiguredSchemeAfterTheProgram) {
  // An empty link means that the arguments must not be taken as a deep link.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  // A link needs exactly two arguments, the program and one URL. The scheme is compared as a whole
  // and without regard to case, so "brovanitex" fails and "BROVANITE" passes, while the capital in
  // "Space" is kept. The last entry has the right scheme but an unclosed bracket, so it is no
  // valid URL.
  const Case cases[] = {
      {{"/bin/b", "brovanite://space/abc"}, "brovanite://space/abc"},
      {{"/bin/b", "BROVANITE://Space/abc"}, "brovanite://Space/abc"},  // as the parser writes it
      {{"/bin/b", "  brovanite://x  "}, "brovanite://x"},
      {{"/bin/b", "brovanite:x"}, "brovanite:x"},  // the plugin wants the scheme, nothing more
      {{"/bin/b"}, std::nullopt},
      {{}, std::nullopt},
      {{"/bin/b", "brovanite://x", "brovanite://y"}, std::nullopt},
      {{"/bin/b", "https://example.com/"}, std::nullopt},
      {{"/bin/b", "brovanitex://x"}, std::nullopt},
      {{"/bin/b", "--flag"}, std::nullopt},
      {{"/bin/b", ""}, std::nullopt},
      {{"/bin/b", "\xFF\xFE garbage"}, std::nullopt},
      {{"/bin/b", std::string(100000, 'a')}, std::nullopt},
      {{"/bin/b", "brovanite://[::1"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, so that the entry of 100000 letters doesn't flood a failure message.
    std::string shown = c.args.size() > 1 ? c.args[1].substr(0, 40) : "(none)";
    EXPECT_EQ(platform::deep_link_from_args(c.args, kSchemes), c.link) << shown << " of " << c.args.size();
  }
  // With no scheme configured, even a well-formed link is refused.
  EXPECT_EQ(platform::deep_link_from_args({"/bin/b", "brovanite://x"}, {}), std::nullopt);
}

TEST(DeepLinkSettings, SchemesComeFromTheDesktopEntry) {
  // Names are lowered and entries that aren't strings are dropped one by one: "Other" becomes
  // "other", 3 disappears, and the rest of the list stays in use.
  EXPECT_EQ(platform::deep_link_schemes(Json::parse(R"({"desktop":{"schemes":["brovanite","Other",3]}})")),
            (std::vector<std::string>{"brovanite", "other"}));
  // A wrong shape at any level gives an empty list, not an exception.
  for (const char* bad :
       {R"({})", R"({"desktop":[]})", R"({"desktop":{"schemes":"brovanite"}})", R"([])", "null"}) {
    EXPECT_TRUE(platform::deep_link_schemes(Json::parse(bad)).empty()) << bad;
  }
}

TEST(DeepLinkPlugin, TheLaunchsLinkIsCurrentAndASecondLaunchReplacesItWithAnEvent) {
  // Must come before the start, where the plugin picks up the launch's own link.
  set_launch_args({"/bin/b", "brovanite://launch"});
  platform::AppBuilder builder;
  builder.add_plugin(platform::deep_link_plugin());
  std::mutex mu;
  std::vector<std::string> payloads;
  builder.set_setup([&](const platform::AppHandle& app) -> platform::Status {
    (void)platform::listen_event(app, platform::kDeepLinkNewUrlEvent, [&](const std::string& payload) {
      std::lock_guard lock(mu);
      payloads.push_back(payload);
    });
    return {};
  });
  auto t = TestApp::start(std::move(builder), context_with_schemes());
  ASSERT_TRUE(t);
  // The link checked next must come from what the plugin kept, not from the recorded arguments.
  set_launch_args({});
  EXPECT_EQ(platform::deep_link_current(t->app).value(), std::vector<std::string>{"brovanite://launch"});

  // Two links at once, and then a foreign scheme, must neither replace the current link nor raise
  // an event. Only the third call does both.
  t->on_main([&] { platform::deep_link_handle_args(t->app, {"/bin/b", "brovanite://x", "brovanite://y"}); });
  t->on_main([&] { platform::deep_link_handle_args(t->app, {"/bin/b", "mailto:x@y"}); });
  t->on_main([&] { platform::deep_link_handle_args(t->app, {"/bin/b", "brovanite://second"}); });
  EXPECT_EQ(platform::deep_link_current(t->app).value(), std::vector<std::string>{"brovanite://second"});
  std::lock_guard lock(mu);
  // A single payload, a JSON list with the new link: the launch's own link reached this listener
  // through no event.
  EXPECT_EQ(payloads, std::vector<std::string>{R"(["brovanite://second"])"});
}

TEST(DeepLinkPlugin, WithoutItThereAreNoCurrentLinks) {
  auto t = TestApp::start(platform::AppBuilder{}, context_with_schemes());
  ASSERT_TRUE(t);
  // Without the plugin the answer is an error, which differs from an empty list of links.
  EXPECT_FALSE(platform::deep_link_current(t->app));
  t->on_main([&] { platform::deep_link_handle_args(t->app, {"/bin/b", "brovanite://x"}); });  // no effect
}

// ---- single instance ------------------------------------------------------------------------------

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // Socket paths are short (108 bytes).
    dir_ = "/tmp/bvp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // mkdir fails on a folder that already exists, so a test never starts with a leftover socket.
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    // A launch sends its working folder along, and both sides share this process, so the folder
    // handed over must equal this one.
    cwd_ = buf;
  }
  void TearDown() override {
    set_launch_args({});
    // The error code form keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Options for the instance that keeps running. The callback notes the thread and the setup state
  // at the moment of the call, since neither could be found out later. It holds a pointer to the
  // fixture, so the application must be gone before the fixture is.
  platform::SingleInstanceOptions running_options() {
    return {.on_second_instance =
                [this](const platform::AppHandle& app, const std::vector<std::string>& args,
                       const std::string& cwd) {
                  std::lock_guard lock(mu_);
                  calls_.push_back({args, cwd, platform::on_main_thread(app), setup_ran_.load()});
                },
            .socket_dir = dir_,
            .end_launch = {}};
  }

  /// A second launch with `args`: the exit status it ended with, or nothing when it runs on its own.
  std::optional<int> launch_status(std::vector<std::string> args) {
    set_launch_args(std::move(args));
    std::optional<int> status;
    platform::AppBuilder builder;
    // end_launch takes the place of ending the process: it only stores the status, which lets a
    // launch that hands over be played inside the test.
    builder.add_plugin(platform::single_instance_plugin(
        {.on_second_instance = {}, .socket_dir = dir_, .end_launch = [&](int code) { status = code; }}));
    bool set_up = false;
    builder.set_setup([&](const platform::AppHandle&) -> platform::Status {
      set_up = true;
      return {};
    });
    auto built = platform::build_app_with(std::move(builder), context_with_schemes(),
                                          platform::headless::make_headless_backend({}));
    // A launch either gives an application or ends with a status, never both or neither.
    EXPECT_EQ(built.has_value(), !status.has_value());
    // Setup belongs to the run, and nothing here runs the application, so it must not have
    // happened in either case.
    EXPECT_FALSE(set_up);
    return status;
  }

  /// A second launch with `args`: answers whether it handed over (and so ended with status 0).
  bool second_launch(std::vector<std::string> args) {
    std::optional<int> status = launch_status(std::move(args));
    // A launch that runs on its own has no status and passes as 0; one that tried to hand over
    // must really have ended with 0.
    EXPECT_EQ(status.value_or(0), 0);
    return status.has_value();
  }

  // Plays a launch that writes and closes without waiting for an answer. MSG_NOSIGNAL matters when
  // the instance hangs up first: the send then returns an error instead of killing the test with
  // SIGPIPE.
  void send_raw(const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = socket_path();
    // With a five-digit process id and a counter of 1 the path has 44 characters, plus the closing
    // null, of the 108 bytes there are.
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  std::string socket_path() const { return dir_ + "/test.brovanite.plugins.sock"; }

  struct Call {
    std::vector<std::string> args;
    std::string cwd;
    bool on_main;
    bool after_setup;
  };
  // Gives a copy made under the lock, so a test can index it while the loop's thread adds more.
  std::vector<Call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  std::string dir_;
  std::string cwd_;
  std::mutex mu_;
  std::vector<Call> calls_;
  // Set only by the test that installs a setup function; elsewhere after_setup is false and means
  // nothing.
  std::atomic<bool> setup_ran_{false};
};

TEST_F(SingleInstance, ASecondLaunchHandsOverAndTheRunningOneGetsItOnTheMainThread) {
  set_launch_args({"/bin/first"});
  platform::AppBuilder builder;
  builder.add_plugin(platform::single_instance_plugin(running_options()));
  auto first = TestApp::start(std::move(builder), context_with_schemes());
  ASSERT_TRUE(first);

  EXPECT_TRUE(second_launch({"/bin/second", "brovanite://space/abc"}));
  // The launch may be done before the callback has run on the loop's thread, so the call is
  // awaited.
  ASSERT_TRUE(eventually([&] { return calls().size() == 1; }));
  Call call = calls()[0];
  EXPECT_EQ(call.args, (std::vector<std::string>{"/bin/second", "brovanite://space/abc"}));
  EXPECT_EQ(call.cwd, cwd_);
  EXPECT_TRUE(call.on_main);
}

TEST_F(SingleInstance, HandOversBeforeTheApplicationIsReadyWaitForIt) {
  set_launch_args({"/bin/first"});
  platform::AppBuilder builder;
  builder.add_plugin(platform::single_instance_plugin(running_options()));
  builder.set_setup([this](const platform::AppHandle&) -> platform::Status {
    setup_ran_ = true;
    return {};
  });
  // Building is enough for the plugin to listen on the socket; the loop and the setup come only
  // with the run below.
  auto built = platform::build_app_with(std::move(builder), context_with_schemes(),
                                        platform::headless::make_headless_backend({}));
  ASSERT_TRUE(built);
  // The instance serves one launch at a time: once the second hand-over is through, the first one
  // has reached the plugin.
  EXPECT_TRUE(second_launch({"/bin/b", "brovanite://one"}));
  EXPECT_TRUE(second_launch({"/bin/b", "brovanite://two"}));
  EXPECT_TRUE(calls().empty());

  platform::AppHandle app = built->handle();
  // run_returning comes back when the loop ends, where run would end the whole process.
  std::thread loop([&] { (void)built->run_returning({}); });
  ASSERT_TRUE(eventually([&] { return calls().size() == 2; }));
  EXPECT_TRUE(calls()[0].after_setup);
  // Calls that were held back are delivered in the order in which they came.
  EXPECT_EQ(calls()[0].args.back(), "brovanite://one");
  EXPECT_EQ(calls()[1].args.back(), "brovanite://two");
  (void)platform::request_exit(app, 0);
  // The thread uses built by reference, so it has to finish before that goes out of scope.
  loop.join();
}

TEST_F(SingleInstance, GarbageFromAnotherLaunchIsDroppedAndTheInstanceKeepsServing) {
  set_launch_args({"/bin/first"});
  platform::AppBuilder builder;
  builder.add_plugin(platform::single_instance_plugin(running_options()));
  auto first = TestApp::start(std::move(builder), context_with_schemes());
  ASSERT_TRUE(first);

  // Each message spoils a different step: no JSON at all, args that are no list, and a list with a
  // number in it.
  send_raw("garbage\n");
  send_raw(R"({"args":"not a list","cwd":"/"})"
           "\n");
  send_raw(R"({"args":["/bin/b", 5],"cwd":"/"})"
           "\n");
  send_raw(R"({"args":["/bin/b","brovanite://cut")");  // closed mid-message
  send_raw(std::string(2 << 20, 'x'));                 // larger than any hand-over
  EXPECT_TRUE(second_launch({"/bin/b", "brovanite://after"}));
  ASSERT_TRUE(eventually([&] { return !calls().empty(); }));
  // Launches are served one at a time, so the messages sent earlier were dealt with before this
  // one. A count of 1 shows that none of them reached the callback.
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].args, (std::vector<std::string>{"/bin/b", "brovanite://after"}));
}

TEST_F(SingleInstance, TheExitGivesTheSocketUpForTheNextLaunch) {
  set_launch_args({"/bin/first"});
  {
    platform::AppBuilder builder;
    builder.add_plugin(platform::single_instance_plugin(running_options()));
    auto first = TestApp::start(std::move(builder), context_with_schemes());
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::exists(socket_path()));
    EXPECT_EQ(first->exit(0), 0);
    // The file itself must be gone, not just the listener behind it.
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
  }
  // Nobody runs now: this launch becomes the running instance itself.
  EXPECT_FALSE(second_launch({"/bin/b", "brovanite://x"}));
}

TEST_F(SingleInstance, AFolderThatCannotHoldTheSocketLetsTheLaunchRunOnItsOwn) {
  set_launch_args({"/bin/first"});
  auto options = running_options();
  // The parent folder doesn't exist either, so no socket can be bound there. The application has
  // to start all the same, just without an instance to hand over to.
  options.socket_dir = dir_ + "/missing/folder";
  platform::AppBuilder builder;
  builder.add_plugin(platform::single_instance_plugin(options));
  auto first = TestApp::start(std::move(builder), context_with_schemes());
  EXPECT_TRUE(first);
}

TEST_F(SingleInstance, AHandOverThatFailsEndsTheLaunchWithAFailureAndStartsNothing) {
  // Something listens on the instance socket but never takes a hand-over.
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, socket_path().c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Bound and listening before the launch begins, so its connect succeeds and the failure comes
  // later, in the hand-over.
  ASSERT_EQ(::listen(listener, 4), 0);
  std::thread refuser([listener] {
    // Takes one connection, reads at most 64 bytes of the message and hangs up without an answer.
    int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    char buf[64];
    (void)!::recv(conn, buf, sizeof buf, 0);
    ::close(conn);
  });
  // launch_status also checks that no application was built, so a failed hand-over does not turn
  // into a second running instance.
  EXPECT_EQ(launch_status({"/bin/b", "brovanite://x"}), platform::kHandOverFailedStatus);
  refuser.join();
  ::close(listener);
}

// ---- dialog and opener ----------------------------------------------------------------------------

TEST(SaveDialog, WaitsForTheUsersAnswerFromAnotherThread) {
  platform::AppBuilder builder;
  builder.add_plugin(platform::dialog_plugin());
  auto t = TestApp::start(std::move(builder));
  ASSERT_TRUE(t);
  platform::SaveDialogOptions options{.title = "Save",
                                      .folder = "/home/u/Downloads",
                                      .name = "Page.html",
                                      .filter_name = "HTML",
                                      .extensions = {"html"},
                                      .parent = std::nullopt};
  // Answers are used up in the order they are pushed: the first dialog gets the path, the second
  // an empty answer, which stands for a cancel.
  t->backend->push_save_answer("/home/u/Downloads/Page.html");
  t->backend->push_save_answer(std::nullopt);
  // Starts as "unset", so an empty value afterwards must come from the call.
  std::optional<std::string> chosen, cancelled, on_main = "unset";
  // Joined before the next thread starts, so each call meets the answer meant for it.
  std::thread([&] { chosen = platform::save_file_dialog(t->app, options); }).join();
  std::thread([&] { cancelled = platform::save_file_dialog(t->app, options); }).join();
  EXPECT_EQ(chosen, "/home/u/Downloads/Page.html");
  EXPECT_EQ(cancelled, std::nullopt);
  auto dialogs = t->backend->save_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].options.title, "Save");
  EXPECT_EQ(dialogs[0].options.folder, "/home/u/Downloads");
  EXPECT_EQ(dialogs[0].options.extensions, std::vector<std::string>{"html"});

  // On the main thread it would wait for itself: no dialog at all.
  t->on_main([&] { on_main = platform::save_file_dialog(t->app, options); });
  EXPECT_EQ(on_main, std::nullopt);
  // Still two: the call on the main thread never reached the backend.
  EXPECT_EQ(t->backend->save_dialogs().size(), 2u);
}

TEST(SaveDialog, WithoutThePluginNothingIsShown) {
  auto t = TestApp::start(platform::AppBuilder{});
  ASSERT_TRUE(t);
  // An answer lies ready, so an empty result shows that no dialog asked for it.
  t->backend->push_save_answer("/x");
  std::optional<std::string> chosen = "unset";
  std::thread([&] { chosen = platform::save_file_dialog(t->app, {}); }).join();
  EXPECT_EQ(chosen, std::nullopt);
  EXPECT_TRUE(t->backend->save_dialogs().empty());
}

TEST(Opener, OpensWithTheSystemOnlyWhenRegistered) {
  platform::AppBuilder builder;
  builder.add_plugin(platform::opener_plugin());
  auto t = TestApp::start(std::move(builder));
  ASSERT_TRUE(t);
  platform::Status opened;
  std::thread([&] { opened = platform::open_with_system(t->app, "https://example.com/"); }).join();
  EXPECT_TRUE(opened);
  // The backend keeps a list of what it was asked to open, and the URL is looked for there.
  EXPECT_EQ(t->backend->opened_with_system(), std::vector<std::string>{"https://example.com/"});

  // A second application in the same process, without the plugin: registration counts for one
  // application, not for the process.
  auto bare = TestApp::start(platform::AppBuilder{});
  ASSERT_TRUE(bare);
  auto refused = platform::open_with_system(bare->app, "https://example.com/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the opener plugin is not registered");
  // The refusal comes before the backend is asked to open anything.
  EXPECT_TRUE(bare->backend->opened_with_system().empty());
}

}  // namespace
