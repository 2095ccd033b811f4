// The loading page as a running application serves it: through the page protocol of the headless
// backend, with the built configuration.
#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "tests/support/test_app.h"

// Both ASSERTs stop the test before a failed result is dereferenced; the EXPECTs after them let
// one run report every wrong part of the answer.
TEST(ServedLoadingPage, TheRunningAppServesItWithItsPolicy) {
  auto context = brovanite::build_app_context(brovanite::embedded_asset_table(), 0);
  ASSERT_TRUE(context) << context.error().message;
  auto t = testing_support::TestApp::start(platform::AppBuilder(), std::move(*context));
  ASSERT_TRUE(t);
  platform::PageResponse page = t->backend->fetch_app_page("/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.content_type.find("text/html"), std::string::npos);
  EXPECT_NE(page.body.find("Starting Brovanite\u2026"), std::string::npos);
  std::string policy;
  // Without the header, policy stays empty and both searches below fail; if the header came twice,
  // the last one would be checked.
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  // Asking for an unknown path shows that the 200 above is not given to whatever is asked for.
  EXPECT_EQ(t->backend->fetch_app_page("/missing.html").status, 404);
}
