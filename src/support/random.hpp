#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/result.hpp"

namespace pane {

// Fills `out` from the operating system's random source (getrandom(2)).
Result<void> os_random_bytes(std::span<std::uint8_t> out);

// A random version-4 UUID in hyphenated lower-case form.
std::string random_uuid_v4();

// A random unsigned 32-bit number from the OS source (listener ids).
std::uint32_t random_u32();

}  // namespace pane
