// Start-up and listener scripts, embedded from src/bridge/scripts/ at build time.
#pragma once
#include <string_view>
namespace pane::bridge::js {
extern const std::string_view ipc, post_message, metadata, freeze_prototype, pattern, ipc_post, api, core, event, init,
    listen, unlisten;
}
