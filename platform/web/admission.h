// The command authority's decision: whether the permission data admits one page call, and which
// scope entries the admitted command receives. Pure: it runs nothing.
#pragma once

#include "platform/base/result.h"
#include "platform/web/page_types.h"
#include "platform/web/permissions.h"

namespace platform {

/// Admits `call` only when no denied entry for its key matches the calling page and window, and
/// at least one allowed entry does: its context matches the page (a local-only entry matches only
/// a page that the page protocol served, of origin `kAppOrigin`) and one of its web-view patterns
/// matches the calling web view's label or one of its window patterns the calling window's label.
/// Answers the scope for the command's handler: the scope entries of the matching entries, then
/// those of the command's plugin. A refusal is an error text for the page.
Result<ScopeLists> admit_page_call(const PermissionData& data, const PageCall& call);

}  // namespace platform
