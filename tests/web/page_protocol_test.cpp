/*
 * Follows a page from its Brotli-compressed asset bytes to the response and checks that the body
 * and the Content-Security-Policy header agree. Serving decompresses the page, puts a number in
 * place of each nonce placeholder and adds those nonces, with the script hashes, to the matching
 * directives. Some tests use the real embedded assets and others a small context built by hand,
 * whose whole header can be compared. The decompressor is also tested alone, because a page it
 * refuses becomes an error response.
 */
#include "platform/web/page_protocol.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "platform/web/brotli_decode.h"

namespace platform {
namespace {

/// The page protocol as the application core calls it for `context`.
PageResponse serve(const AppContext& context, const std::string& path) {
  return serve_app_page(context.embedded_assets, context.config.content_security_policy, path);
}

AppContext real_context() {
  auto context = brovanite::build_app_context(brovanite::embedded_asset_table(), 0);
  // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The test is
  // marked as failed but goes on with an empty context.
  if (!context) ADD_FAILURE() << context.error().message;
  return context ? std::move(*context) : AppContext{};
}

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // The size goes in as the room in the buffer and comes back as the length written, so the buffer
  // is cut to it afterwards.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string header(const PageResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  // A missing header reads as an empty string, which parse_policy then reports as a directive
  // without a blank.
  return {};
}

/// Directive name -> sources, from a Content-Security-Policy header value.
std::map<std::string, std::string> parse_policy(const std::string& value) {
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  // The bound includes the end of the text, so a policy that ends in a separator yields one more,
  // empty directive and fails the check for a blank.
  while (at <= value.size()) {
    auto end = value.find("; ", at);
    std::string directive = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
    auto blank = directive.find(' ');
    EXPECT_NE(blank, std::string::npos) << directive;
    // A second directive of the same name would be dropped by emplace without notice; its result
    // turns that into a failure.
    EXPECT_TRUE(out.emplace(directive.substr(0, blank), directive.substr(blank + 1)).second)
        << "repeated " << directive;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

/// The nonce that the served page holds where the stored page has the placeholder.
std::string nonce_in(const std::string& stored, const std::string& served) {
  // The nonce is found by cutting away the stored text on both sides of the placeholder: stored "a
  // P b" and served "a 42 b" give "42" when P is the placeholder. Only the first placeholder is
  // looked for, so this suits pages that hold one.
  auto at = stored.find(kStyleNoncePlaceholder);
  if (at == std::string::npos) return {};
  std::string prefix = stored.substr(0, at), suffix = stored.substr(at + kStyleNoncePlaceholder.size());
  // The size test keeps prefix and suffix from overlapping in a short body and also rejects an
  // empty nonce. An empty result therefore means that the page was not served as expected.
  if (!served.starts_with(prefix) || !served.ends_with(suffix) ||
      served.size() <= prefix.size() + suffix.size()) {
    return {};
  }
  return served.substr(prefix.size(), served.size() - prefix.size() - suffix.size());
}

TEST(PageProtocol, TheLoadingPageDiffersFromTheStoredOneOnlyByItsNonce) {
  AppContext context = real_context();
  auto stored = brotli_decompress(context.embedded_assets.asset_bytes.at("/index.html"));
  ASSERT_TRUE(stored);
  // Equal positions rule out a second placeholder. They are also equal when there is none, but
  // then nonce_in returns an empty string and the assertion on the nonce fails.
  ASSERT_EQ(stored->find(kStyleNoncePlaceholder), stored->rfind(kStyleNoncePlaceholder)) << "one placeholder";

  PageResponse response = serve(context, "/index.html");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "text/html");
  std::string nonce = nonce_in(*stored, response.body);
  ASSERT_FALSE(nonce.empty()) << response.body;
  EXPECT_TRUE(std::regex_match(nonce, std::regex("[0-9]+"))) << nonce;

  auto policy = parse_policy(header(response, "Content-Security-Policy"));
  // The number in the header must be the one in the body, or the browser would not accept the
  // page's style element by its nonce.
  EXPECT_EQ(policy["style-src"], "'self' 'unsafe-inline' 'nonce-" + nonce + "'");
  EXPECT_EQ(policy["script-src"], "'self'") << "no script placeholder, no hashes";
}

TEST(PageProtocol, TheHeaderHoldsExactlyTheNineDirectives) {
  PageResponse response = serve(real_context(), "/index.html");
  auto policy = parse_policy(header(response, "Content-Security-Policy"));
  std::erase_if(policy, [](const auto& d) { return d.first == "style-src"; });  // carries the nonce
  // Comparing whole maps makes an extra directive fail just as a missing one does. Eight entries
  // are left here, and the ninth, style-src, is checked together with its nonce in the test above.
  EXPECT_EQ(policy, (std::map<std::string, std::string>{
                        {"base-uri", "'self'"},
                        {"connect-src", "'self' ipc: http://ipc.localhost"},
                        {"default-src", "'self'"},
                        {"form-action", "'self'"},
                        {"frame-ancestors", "'none'"},
                        {"img-src", "'self' data:"},
                        {"object-src", "'none'"},
                        {"script-src", "'self'"},
                    }));
}

TEST(PageProtocol, EveryResponseDrawsItsOwnNonce) {
  AppContext context = real_context();
  auto stored = brotli_decompress(context.embedded_assets.asset_bytes.at("/index.html"));
  ASSERT_TRUE(stored);
  std::set<std::string> nonces;
  for (int i = 0; i < 2; ++i) {
    PageResponse response = serve(context, "/index.html");
    std::string nonce = nonce_in(*stored, response.body);
    EXPECT_EQ(parse_policy(header(response, "Content-Security-Policy"))["style-src"],
              "'self' 'unsafe-inline' 'nonce-" + nonce + "'");
    nonces.insert(nonce);
  }
  // Two empty results from nonce_in would collapse into one entry, so this also fails if the nonce
  // could not be found.
  EXPECT_EQ(nonces.size(), 2u);
}

TEST(PageProtocol, ScriptPlaceholdersAndHashesGoToScriptSrc) {
  AppContext context;
  // With script-src as the only directive the header can be compared as one string, and the last
  // check shows that no style-src is added for a page without a style placeholder.
  context.config.content_security_policy = {{"script-src", "'self'"}};
  std::string page = "<script nonce=\"" + std::string(kScriptNoncePlaceholder) +
                     "\"></script><script nonce=\"" + std::string(kScriptNoncePlaceholder) + "\"></script>";
  context.embedded_assets.asset_bytes["/a.html"] = compress(page);
  context.embedded_assets.global_hashes = {"'sha256-AAA='"};
  context.embedded_assets.page_hashes["/a.html"] = {"'sha256-BBB='"};

  PageResponse response = serve(context, "/a.html");
  std::smatch m;
  // The two nonces are captured separately because each placeholder may get its own number. The
  // header must list them in page order after the configured sources, then the global hash, then
  // the hash of this page.
  ASSERT_TRUE(std::regex_match(
      response.body, m,
      std::regex("<script nonce=\"([0-9]+)\"></script><script nonce=\"([0-9]+)\"></script>")))
      << response.body;
  EXPECT_EQ(
      header(response, "Content-Security-Policy"),
      "script-src 'self' 'nonce-" + m[1].str() + "' 'nonce-" + m[2].str() + "' 'sha256-AAA=' 'sha256-BBB='");
  EXPECT_EQ(parse_policy(header(response, "Content-Security-Policy")).count("style-src"), 0u);
}

TEST(PageProtocol, MissingAndDamagedPagesAreErrors) {
  AppContext context = real_context();
  EXPECT_EQ(serve(context, "/other.html").status, 404);
  EXPECT_EQ(serve(context, "index.html").status, 404) << "paths are absolute";

  auto& bytes = context.embedded_assets.asset_bytes.at("/index.html");
  // The reference changes the context in place, so the next request meets a Brotli stream that
  // stops halfway. It must give an error without headers, not the part of the page that could be
  // decoded.
  bytes.resize(bytes.size() / 2);
  PageResponse damaged = serve(context, "/index.html");
  EXPECT_EQ(damaged.status, 500);
  EXPECT_TRUE(damaged.headers.empty());
}

TEST(BrotliDecompress, RefusesTrailingBytesAndGarbage) {
  auto good = compress("hello");
  ASSERT_TRUE(brotli_decompress(good));
  EXPECT_EQ(*brotli_decompress(good), "hello");
  auto trailing = good;
  // The stream is already complete before this byte, so a decoder that only waits for the end of
  // the stream would wrongly accept the input.
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing));
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decompress(garbage));
  EXPECT_FALSE(brotli_decompress({}));
}

}  // namespace
}  // namespace platform
