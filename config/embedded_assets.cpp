/*
 * Copies the compressed loading page into an asset table and registers an empty hash list under
 * the same path.
 */
#include "config/embedded_assets.h"

namespace brovanite {

platform::AssetTable embedded_asset_table() {
  platform::AssetTable table;
  auto page = loading_page_brotli();
  table.asset_bytes.emplace("/index.html", std::vector<std::uint8_t>(page.begin(), page.end()));
  table.page_hashes.emplace("/index.html", std::vector<std::string>{});
  return table;
}

}  // namespace brovanite
