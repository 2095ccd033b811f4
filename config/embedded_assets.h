// The pages compiled into the program: the loading page "/index.html", stored Brotli-compressed
// (generated at build time from loading/index.html), and the table the process entry hands to
// build_app_context.
#pragma once

#include <cstdint>
#include <span>

#include "platform/app/context.h"

namespace brovanite {

/// The loading page as stored: Brotli-compressed, with the page protocol's style-nonce placeholder.
std::span<const std::uint8_t> loading_page_brotli();

/// One page, "/index.html"; no hashes for every page; an empty hash list for "/index.html".
platform::AssetTable embedded_asset_table();

}  // namespace brovanite
