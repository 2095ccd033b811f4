// The origins the page bridge reports: only the page's own address decides, and every address that
// is not of the web's schemes or the application's own has the opaque origin "null".
#include <gtest/gtest.h>

#include "platform/gtk/page_origin.h"
#include "platform/gtk/web_context.h"
#include "platform/web/app_origin.h"

namespace {

// One address and the exact origin expected for it, "null" included.
struct OriginCase {
  const char* url;
  const char* origin;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

// Prints the address on failure, since the generated test names do not show it.
TEST_P(OriginTest, IsSerializedFromTheAddress) {
  EXPECT_EQ(platform::gtk::origin_of(GetParam().url), GetParam().origin) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OriginTest,
    ::testing::Values(OriginCase{"brovanite-app://localhost/index.html", "brovanite-app://localhost"},
                      OriginCase{"brovanite-app://LocalHost/a?b#c", "brovanite-app://localhost"},
                      OriginCase{"brovanite-app://elsewhere/index.html", "brovanite-app://elsewhere"},
                      OriginCase{"http://127.0.0.1:5173/?window=main", "http://127.0.0.1:5173"},
                      OriginCase{"http://Example.COM:80/x", "http://example.com"},
                      OriginCase{"https://example.com:443/", "https://example.com"},
                      OriginCase{"https://example.com:8443/", "https://example.com:8443"},
                      OriginCase{"http://[::1]:8080/", "http://[::1]:8080"},
                      OriginCase{"data:text/html,<p>brovanite-app://localhost</p>", "null"},
                      OriginCase{"file:///etc/passwd", "null"}, OriginCase{"about:blank", "null"},
                      OriginCase{"blob:brovanite-app://localhost/0b1f", "null"}, OriginCase{"", "null"},
                      OriginCase{"not a url", "null"},
                      // Hosts that would make an origin reading back as another one.
                      OriginCase{"http://user@@example.com/", "null"}, OriginCase{"http://a%2Fb/", "null"},
                      OriginCase{"http://exa%20mple.com/", "null"},
                      OriginCase{"brovanite-app://dd%3a", "null"},
                      OriginCase{"brovanite-app://x@@localhost/", "null"}));

TEST(AppPagePath, TheProtocolServesExactlyTheAddressesOfTheAppOrigin) {
  struct Case {
    const char* url;
    const char* path;  // nullptr: not served
  };
  // User info and the host's case do not change the origin, so those addresses are served, without
  // their query. A port does change it, so `localhost:1` is not served.
  const Case cases[] = {
      {"brovanite-app://localhost/index.html", "/index.html"},
      {"brovanite-app://LOCALHOST", "/"},
      {"brovanite-app://user@localhost/a?b", "/a"},
      {"brovanite-app://localhost:1/index.html", nullptr},
      {"brovanite-app://elsewhere/index.html", nullptr},
      {"brovanite-app://x@@localhost/", nullptr},
      {"http://localhost/index.html", nullptr},
      {"not a url", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> path = platform::gtk::app_page_path(c.url);
    EXPECT_EQ(path.has_value(), c.path != nullptr) << c.url;
    // After a mismatch above one side may be missing, and neither may be read then.
    if (path && c.path) {
      EXPECT_EQ(*path, c.path) << c.url;
    }
    // Ties both functions together: an address is served exactly when its origin is the
    // application's, so neither rule can change alone.
    EXPECT_EQ(path.has_value(), platform::gtk::origin_of(c.url) == platform::kAppOrigin) << c.url;
  }
}

// The leading slash is optional; either way exactly one stands between host and page.
TEST(AppPageUrl, NamesThePageUnderTheAppOrigin) {
  EXPECT_EQ(platform::gtk::app_page_url("index.html"), "brovanite-app://localhost/index.html");
  EXPECT_EQ(platform::gtk::app_page_url("/index.html"), "brovanite-app://localhost/index.html");
}

}  // namespace
