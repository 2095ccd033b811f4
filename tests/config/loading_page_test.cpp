/*
 * Checks the loading page stored in the program as Brotli data. The page is decompressed and
 * compared with a literal text and with the source file, and the asset table must hold the same
 * compressed bytes under /index.html. An edit to the page therefore needs the embedded bytes and
 * the literal updated together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/embedded_assets.h"
#include "platform/web/brotli_decode.h"
#include "platform/web/page_protocol.h"

namespace brovanite {
namespace {

// A failed decompression is reported here and yields an empty page, so the comparisons in the
// callers fail too.
std::string stored_page() {
  auto page = platform::brotli_decompress(loading_page_brotli());
  if (!page) ADD_FAILURE() << page.error().message;
  return page.value_or("");
}

TEST(LoadingPage, FourLinesByteForByte) {
  const std::string expected =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Brovanite</title>\n"
      "<style nonce=\"" +
      std::string(platform::kStyleNoncePlaceholder) +
      "\">html,body{height:100%;margin:0;font-family:system-ui,sans-serif;display:grid;place-items:center;"
      "color:#555}</style></head>\n"
      "<body>Starting Brovanite\xe2\x80\xa6\n"
      "</body></html>";
  EXPECT_EQ(stored_page(), expected);
}

TEST(LoadingPage, TheEmbeddedBytesAreTheSourceFileCompressed) {
  const char* source_dir = std::getenv("BROVANITE_SOURCE_DIR");
  if (!source_dir) source_dir = BROVANITE_SOURCE_ROOT;
  // Binary mode keeps line breaks untranslated, which a byte-for-byte comparison needs.
  std::ifstream in(std::string(source_dir) + "/loading/index.html", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(stored_page(), text.str());
  EXPECT_LT(loading_page_brotli().size(), text.str().size());
}

TEST(LoadingPage, TheAssetTableHoldsTheOnePage) {
  auto table = embedded_asset_table();
  ASSERT_EQ(table.asset_bytes.size(), 1u);
  auto bytes = table.asset_bytes.at("/index.html");
  auto page = loading_page_brotli();
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(page.begin(), page.end()));
}

}  // namespace
}  // namespace brovanite
