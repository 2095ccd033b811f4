// build_app_context: the whole fixed configuration record of the application, built once at
// start on the configuration thread and handed to the framework when the application is built.
#pragma once

#include "platform/app/context.h"
#include "platform/base/result.h"

namespace brovanite {

/// Builds the record in its fixed order: the application settings, the window icon (for the
/// system's large-icon size, which the caller asks the backend for; a failure leaves the icon
/// absent), the package identity, the permission data, then `embedded_assets` moved in.
/// Fails only when the package version does not parse or a window pattern does not compile; the
/// caller then ends start-up with exit status 101.
platform::Result<platform::AppContext> build_app_context(platform::AssetTable embedded_assets,
                                                         int large_icon_size);

}  // namespace brovanite
