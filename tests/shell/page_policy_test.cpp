// The page policies as the web view meets them: every new-window request is refused, web addresses
// go to the system's handler, and only the microphone is granted without asking.
#include <gtest/gtest.h>

#include "platform/base/url.h"
#include "platform/plugins/basic/opener.h"
#include "tests/shell/shell_fixture.h"

namespace {

using platform::NewWindowResponse;
using platform::PermissionDecision;
using platform::PermissionKind;
using shell_testing::ShellApp;

TEST(NewWindow, WebAddressesOpenWithTheSystemAndNoWindowOpens) {
  ShellApp shell({.host_connected = false});
  // Taken before the requests, so the last check proves that no window was added, whatever the
  // shell starts with.
  std::size_t windows = shell.backend().window_records().size();
  struct Case {
    const char* url;
    bool opened;
  };
  // The parsed scheme decides, not the beginning of the text: "HTTP:" counts as http, while
  // "https-evil:" does not pass for https.
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"HTTP://Example.com/", true},  // the parser writes "http://example.com/"
      {"http://127.0.0.1:8080/x", true},
      {"mailto:someone@example.com", false},
      {"file:///etc/passwd", false},
      {"brovanite://space/x", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"https-evil:x", false},
      {"about:blank", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // The answer is Deny for each address, including those handed to the system: the page itself
    // never gets a window.
    EXPECT_EQ(shell.backend().page_requests_window("main", c.url), NewWindowResponse::Deny) << c.url;
    if (c.opened) expected.push_back(platform::url_parse(c.url)->href());
  }
  // Compares the whole list in order, so a refused address that was opened, or one opened twice,
  // fails here too.
  EXPECT_EQ(shell.backend().opened_with_system(), expected);
  EXPECT_EQ(shell.backend().window_records().size(), windows);
}

TEST(NewWindow, IsRefusedAlsoWhenNothingCanOpenIt) {
  ShellApp shell({.host_connected = false, .register_plugins = false});
  EXPECT_EQ(shell.backend().page_requests_window("main", "https://example.com/"), NewWindowResponse::Deny);
  EXPECT_TRUE(shell.backend().opened_with_system().empty());
  // Confirms the premise of the test: without the plugin, opening an address directly reports
  // failure.
  EXPECT_FALSE(platform::open_with_system(shell.app(), "https://example.com/"));
}

TEST(Permissions, OnlyTheMicrophoneIsGrantedWithoutAsking) {
  ShellApp shell({.host_connected = false});
  EXPECT_EQ(shell.backend().page_requests_permission("main", PermissionKind::Microphone),
            PermissionDecision::Allow);
  // The combined request is not granted for its microphone half. Default, unlike Deny, leaves the
  // decision to the web view's own handling.
  for (PermissionKind kind :
       {PermissionKind::Camera, PermissionKind::MicrophoneAndCamera, PermissionKind::Geolocation,
        PermissionKind::Notifications, PermissionKind::Other}) {
    EXPECT_EQ(shell.backend().page_requests_permission("main", kind), PermissionDecision::Default);
  }
}

}  // namespace
