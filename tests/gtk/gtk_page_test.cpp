// The GTK backend's pages: the page protocol (status, headers, the content security policy), the
// page bridge (who calls is taken from the web view), page loads, scripts, new-window requests and
// permission requests. Only the permission test reaches into WebKit, for its stand-in devices.
#include <webkit2/webkit2.h>

#include <algorithm>

#include "tests/gtk/gtk_driver.h"

namespace gtk_test {
namespace {

using platform::Json;
using platform::PermissionDecision;
using platform::PermissionKind;

// Loads small pages into real web views and compares what reaches the recording sink: served
// paths, bridge calls, page loads, new-window and permission requests. Each test prepares the
// sink's pages and answers, then drive runs its body on a worker thread, which creates windows,
// waits for a report and checks it. Backend calls go through on_main to the loop's thread. The
// sink's mutex is held only while checking, never across a wait, because the sink's callbacks need
// it to record.
constexpr const char* kAppIndex = "brovanite-app://localhost/index.html";

TEST_F(GtkBackendTest, AppPageIsServedWithItsHeadersAndCallsTheBridge) {
  // The violation listener sits in the head so that it is in place before the parser reaches the
  // blocked picture. The async script awaits its calls one after another, so once test|bad-command
  // is recorded, the echo, answer and caught calls are too. The command 42 is not a string and has
  // to be rejected with a TypeError.
  sink.pages["/index.html"] = html(R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
document.addEventListener('securitypolicyviolation',
  e => __BROVANITE__.invoke('test|csp', {directive: e.violatedDirective}));
</script></head><body><img src="/picture.png"><script>
(async () => {
  const answer = await __BROVANITE__.invoke('test|echo', {n: 1, text: "<\/script>\"'\u2026"});
  await __BROVANITE__.invoke('test|answer', answer);
  try {
    await __BROVANITE__.invoke('test|refused');
  } catch (e) {
    await __BROVANITE__.invoke('test|caught', {message: String(e && e.message !== undefined ? e.message : e)});
  }
  try {
    await __BROVANITE__.invoke(42);
  } catch (e) {
    await __BROVANITE__.invoke('test|bad-command', {name: e.name});
  }
})();
</script></body></html>)",
                                   "default-src 'self'; script-src 'self' 'unsafe-inline'; img-src 'none'");
  sink.refusals["test|refused"] = "command test|refused not allowed";
  drive([&] {
    ASSERT_TRUE(create(1, app_window("main")));
    // The violation report comes from an event outside the awaited chain, so its order among the
    // other calls is not fixed and it is waited for separately.
    ASSERT_TRUE(
        sink.wait_until([&] { return sink.has_call("test|bad-command") && sink.has_call("test|csp"); }));
    std::lock_guard lock(sink.mu);
    EXPECT_EQ(sink.served.front(), "/index.html");

    auto echo = *sink.call_named("test|echo");
    EXPECT_EQ(echo.window_label, "main");
    EXPECT_EQ(echo.webview_label, "main");
    EXPECT_EQ(echo.origin, "brovanite-app://localhost");
    EXPECT_TRUE(echo.local);
    EXPECT_EQ(echo.args, (Json{{"n", 1}, {"text", "</script>\"'\u2026"}}));
    // The page received the core's answer as a value, unchanged.
    EXPECT_EQ(sink.call_named("test|answer")->args, (Json{{"echo", echo.args}}));
    EXPECT_EQ(sink.call_named("test|caught")->args, (Json{{"message", "command test|refused not allowed"}}));
    EXPECT_EQ(sink.call_named("test|bad-command")->args, (Json{{"name", "TypeError"}}));
    // The policy came with the response: the picture was blocked by it.
    EXPECT_EQ(sink.call_named("test|csp")->args, (Json{{"directive", "img-src"}}));

    // Page loads: started, then finished, with the page's address.
    ASSERT_GE(sink.loads.size(), 2u);
    EXPECT_EQ(sink.loads.front().event.kind, platform::PageLoadKind::Started);
    EXPECT_EQ(sink.loads.front().event.url, kAppIndex);
    EXPECT_TRUE(sink.load_finished(1, kAppIndex));
  });
}

TEST_F(GtkBackendTest, CallerIsTakenFromTheWebViewNotThePage) {
  // The page claims the application's origin and local: true in its arguments. These are only call
  // data and must not affect the origin and local fields that the backend fills in.
  const std::string script =
      "<script>__BROVANITE__.invoke('test|where', {origin: 'brovanite-app://localhost', local: "
      "true})</script>";
  // This page makes no call, so test|where can come only from window 2.
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>quiet</title>");
  drive([&] {
    platform::WindowDesc data_page = app_window("w2");
    data_page.page = platform::WindowPage{platform::WindowPage::Kind::External, "data:text/html," + script};
    ASSERT_TRUE(create(2, data_page));
    // Another host of the app scheme is not the application's origin, and is not served.
    ASSERT_TRUE(create(3, app_window("w3")));
    // Window 3 has to finish its first load before it is sent elsewhere, so that this load
    // accounts for one request for /index.html.
    ASSERT_TRUE(
        sink.wait_until([&] { return sink.has_call("test|where") && sink.load_finished(3, kAppIndex); }));
    on_main([&] { return backend->navigate(3, "brovanite-app://elsewhere/index.html"); });
    // The foreign host's load also ends with a Finished event; waiting for it makes the count
    // below cover both loads.
    ASSERT_TRUE(
        sink.wait_until([&] { return sink.load_finished(3, "brovanite-app://elsewhere/index.html"); }));
    std::lock_guard lock(sink.mu);
    auto call = *sink.call_named("test|where");
    EXPECT_EQ(call.window_label, "w2");
    // A data: page has an opaque origin, which is written as the string null.
    EXPECT_EQ(call.origin, "null");
    EXPECT_FALSE(call.local);
    // The one request is window 3's first load. A count of 2 would mean that the path was matched
    // without regard to the host.
    EXPECT_EQ(std::count(sink.served.begin(), sink.served.end(), "/index.html"), 1);
  });
}

TEST_F(GtkBackendTest, EvalAndNavigateReachThePage) {
  // Without 'unsafe-inline', this policy blocks inline scripts in the page.
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>one</title>", "default-src 'self'");
  sink.pages["/two.html"] = html("<!DOCTYPE html><title>two</title>");
  drive([&] {
    ASSERT_TRUE(create(1, app_window("main")));
    ASSERT_TRUE(sink.wait_until([&] { return sink.load_finished(1, kAppIndex); }));
    // A script given by the program runs even under a policy that forbids the page's own scripts.
    ASSERT_TRUE(on_main([&] {
      return backend->eval(
          1,
          "document.body.textContent = 'Brovanite could not start: no host';"
          "__BROVANITE__.invoke('test|text', {text: document.body.textContent, title: document.title})");
    }));
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_call("test|text"); }));
    {
      // The scope ends the lock before the next on_main and wait_until. The mutex is not
      // recursive, and the loop's thread needs it to record the coming page load.
      std::lock_guard lock(sink.mu);
      EXPECT_EQ(sink.call_named("test|text")->args,
                (Json{{"text", "Brovanite could not start: no host"}, {"title", "one"}}));
    }
    ASSERT_TRUE(on_main([&] { return backend->navigate(1, "brovanite-app://localhost/two.html"); }));
    ASSERT_TRUE(sink.wait_until([&] { return sink.load_finished(1, "brovanite-app://localhost/two.html"); }));
  });
}

TEST_F(GtkBackendTest, ScriptGivenWhileThePageLoadsRunsInThatPage) {
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>loading page</title><body>Starting</body>");
  drive([&] {
    // In the same turn of the loop as the creation: the page has not even started to load.
    ASSERT_TRUE(on_main([&]() -> platform::Status {
      // Calls the backend directly because this already runs on the loop's thread: the create
      // helper would post a task and then block the very thread that has to run it.
      if (auto st = backend->create_window(1, app_window("main"), std::nullopt); !st) return st;
      return backend->eval(1,
                           "document.body.textContent = 'Brovanite could not start: gone';"
                           "__BROVANITE__.invoke('test|early', {title: document.title})");
    }));
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_call("test|early"); }));
    std::lock_guard lock(sink.mu);
    // The title shows that the script ran in the loaded document and not in an empty one before
    // it.
    EXPECT_EQ(sink.call_named("test|early")->args, (Json{{"title", "loading page"}}));
  });
}

TEST_F(GtkBackendTest, NewWindowRequestsAreReportedOnceAndOpenNoWindow) {
  sink.pages["/index.html"] =
      html(R"(<!DOCTYPE html><body><a id="link" target="_blank" href="https://example.org/linked">x</a>
<script>
window.addEventListener('load', () => {
  const opened = window.open('https://example.com/opened');
  document.getElementById('link').click();
  __BROVANITE__.invoke('test|opened', {gotWindow: opened !== null});
});
</script></body>)");
  drive([&] {
    ASSERT_TRUE(create(1, app_window("main")));
    // At least two, not exactly two: a surplus request then shows up in the list comparison below
    // instead of making this wait run out.
    ASSERT_TRUE(
        sink.wait_until([&] { return sink.new_windows.size() >= 2 && sink.has_call("test|opened"); }));
    // A round trip through the page after both requests: no request was reported twice.
    ASSERT_TRUE(on_main([&] { return backend->eval(1, "__BROVANITE__.invoke('test|later')"); }));
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_call("test|later"); }));
    std::lock_guard lock(sink.mu);
    // The order follows the page's load handler: window.open first, then the click on the link.
    EXPECT_EQ(sink.new_windows,
              (std::vector<std::string>{"https://example.com/opened", "https://example.org/linked"}));
    // The sink answers Deny, so window.open gives the page null.
    EXPECT_EQ(sink.call_named("test|opened")->args, (Json{{"gotWindow", false}}));
  });
}

// One permission request with the answer the sink gives and the result the page must see. The
// outcome's wording depends on the web API: a refusal reads "denied" for notifications and
// location, but is an error name for media capture.
struct PermissionCase {
  const char* name;
  const char* request;  // script that asks and reports its outcome as test|outcome {result}
  PermissionKind kind;
  PermissionDecision answer;
  const char* outcome;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's bytes.
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class PermissionTest : public GtkBackendTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(PermissionTest, TheCoreDecides) {
  const auto& c = GetParam();
  // Set before drive starts the loop, so no lock is needed.
  sink.permission_answer = c.answer;
  sink.pages["/index.html"] = html("<!DOCTYPE html><title>t</title>");
  drive([&] {
    ASSERT_TRUE(create(1, app_window("main")));
    ASSERT_TRUE(sink.wait_until([&] { return sink.load_finished(1, kAppIndex); }));
    // The test display has no microphone or camera: WebKit's stand-ins take their place.
    on_main([&] {
      // GTK objects may be used only on the loop's thread. The setting has to precede the request,
      // or a missing device could fail it before any permission is asked for.
      auto* view = static_cast<WebKitWebView*>(backend->native_webview(1));
      webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
    });
    // Scripts given by the program count as the user's gesture, which some requests need.
    ASSERT_TRUE(on_main([&] { return backend->eval(1, c.request); }));
    ASSERT_TRUE(sink.wait_until([&] { return sink.has_call("test|outcome"); }));
    std::lock_guard lock(sink.mu);
    // One request by the page must lead to exactly one question to the sink.
    ASSERT_EQ(sink.permissions.size(), 1u);
    EXPECT_EQ(sink.permissions[0], c.kind);
    EXPECT_EQ(sink.call_named("test|outcome")->args, (Json{{"result", c.outcome}}));
  });
}

// This promise resolves for a refusal as well, with the permission state as its value, so there is
// no rejection handler.
constexpr const char* kNotification =
    "Notification.requestPermission().then(r => __BROVANITE__.invoke('test|outcome', {result: r}))";
// Code 1 is the API's permission refusal. Other codes are reported as, for example, "error 2", so
// a failure to find the position cannot pass for a denial.
constexpr const char* kLocation =
    "navigator.geolocation.getCurrentPosition(() => __BROVANITE__.invoke('test|outcome', {result: "
    "'granted'}),"
    " e => __BROVANITE__.invoke('test|outcome', {result: e.code === 1 ? 'denied' : 'error ' + e.code}))";

// Reporting the error's name tells a refusal (NotAllowedError) from a missing device
// (NotFoundError).
constexpr const char* kMicrophone =
    "navigator.mediaDevices.getUserMedia({audio: true}).then(() => __BROVANITE__.invoke('test|outcome', "
    "{result: 'granted'}),"
    " e => __BROVANITE__.invoke('test|outcome', {result: e.name}))";

constexpr const char* kCamera =
    "navigator.mediaDevices.getUserMedia({video: true}).then(() => __BROVANITE__.invoke('test|outcome', "
    "{result: 'granted'}),"
    " e => __BROVANITE__.invoke('test|outcome', {result: e.name}))";

// In the CameraDefault row the sink leaves the decision open, and the page must see the same error
// as for a refusal. The last argument turns each name into the test's suffix, as in
// Kinds/PermissionTest.TheCoreDecides/CameraDefault, so names must be unique and free of blanks
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PermissionTest,
    ::testing::Values(PermissionCase{"NotificationsDenied", kNotification, PermissionKind::Notifications,
                                     PermissionDecision::Deny, "denied"},
                      PermissionCase{"NotificationsAllowed", kNotification, PermissionKind::Notifications,
                                     PermissionDecision::Allow, "granted"},
                      PermissionCase{"MicrophoneAllowed", kMicrophone, PermissionKind::Microphone,
                                     PermissionDecision::Allow, "granted"},
                      PermissionCase{"CameraDefault", kCamera, PermissionKind::Camera,
                                     PermissionDecision::Default, "NotAllowedError"},
                      PermissionCase{"LocationDenied", kLocation, PermissionKind::Geolocation,
                                     PermissionDecision::Deny, "denied"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace gtk_test
