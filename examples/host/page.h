// The example host's one web page (HTML with its style and script inline), compiled into the
// program from page/index.html.
#pragma once

#include <string_view>

namespace example_host {

std::string_view index_page();

}  // namespace example_host
