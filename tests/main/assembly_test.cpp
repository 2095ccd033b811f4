// The process entry: the plugins it registers, in their order, and a start that cannot show its
// main window.
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include "platform/headless/headless.h"
#include "src/main/assembly.h"
#include "src/main/setup.h"
#include "src/windows/page_policy.h"

namespace brovanite {
namespace {

// Asks shell_plugins() afresh on each call, so the list follows the environment as it is at that
// moment. The test below relies on this when it changes the variable between calls.
std::vector<std::string> plugin_names() {
  std::vector<std::string> names;
  for (const auto& p : shell_plugins()) names.push_back(p.name);
  return names;
}

TEST(Assembly, PluginOrderAndTheSingleInstanceSwitch) {
  const std::vector<std::string> rest{"notification", "deep-link", "opener",
                                      "dialog",       "updater",   "dunmoral-speech"};
  std::vector<std::string> with_single{"single-instance"};
  with_single.insert(with_single.end(), rest.begin(), rest.end());

  ::setenv("BROVANITE_NO_SINGLE_INSTANCE", "1", 1);
  EXPECT_EQ(plugin_names(), rest);
  // The switch needs the exact value "1". The values with a space show that it is not trimmed,
  // "11" that a matching first character is not enough, and "\xff" that bytes which are not valid
  // UTF-8 count as any other wrong value.
  for (const char* value : {"0", " 1", "1 ", "", "11", "true", "\xff"}) {
    ::setenv("BROVANITE_NO_SINGLE_INSTANCE", value, 1);
    EXPECT_EQ(plugin_names(), with_single) << "value '" << value << "'";
  }
  ::unsetenv("BROVANITE_NO_SINGLE_INSTANCE");
  // An unset variable gives the same list as a wrong value, with single-instance in front of the
  // rest.
  EXPECT_EQ(plugin_names(), with_single);
}

TEST(PagePolicy, OnlyTheMicrophoneIsGrantedWithoutAsking) {
  platform::Window any;
  EXPECT_EQ(on_permission_request(any, platform::PermissionKind::Microphone),
            platform::PermissionDecision::Allow);
  // The combined kind gets Default as well: asking for the microphone together with the camera
  // does not carry the microphone's grant over.
  for (auto kind : {platform::PermissionKind::Camera, platform::PermissionKind::MicrophoneAndCamera,
                    platform::PermissionKind::Geolocation, platform::PermissionKind::Notifications,
                    platform::PermissionKind::Other}) {
    EXPECT_EQ(on_permission_request(any, kind), platform::PermissionDecision::Default);
  }
}

}  // namespace
}  // namespace brovanite

TEST(SetupDeathTest, AMainWindowThatCannotBeCreatedEndsTheStartWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its environment changes do not reach the other tests.
  // Status 2 keeps a missing app apart from the expected 101, and the text given to
  // fail_window_creation must turn up on the child's error output.
  EXPECT_EXIT(
      {
        platform::mark_main_thread();
        ::setenv("BROVANITE_NO_SINGLE_INSTANCE", "1", 1);
        ::setenv("BROVANITE_DATA_DIR", "/nonexistent/brovanite-test", 1);
        auto backend = platform::headless::make_headless_backend({});
        backend->fail_window_creation("main", "the window system refused the window");
        auto app = platform::build_app_with(brovanite::assemble_app(), brovanite::build_context_or_fatal(0),
                                            backend);
        if (!app) ::_exit(2);
        app->run(&brovanite::on_run_event);
      },
      testing::ExitedWithCode(101), "the window system refused the window");
}
