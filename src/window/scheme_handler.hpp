#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "assets/table.hpp"
#include "support/result.hpp"

namespace pane::window {

// Registers the app URL scheme with `context`: secure with its security
// manager, answered from `table`. A scheme that is already registered on
// the context is left as it is.
Result<void> register_app_scheme(WebKitWebContext* context, std::shared_ptr<const assets::AssetTable> table);

}  // namespace pane::window
