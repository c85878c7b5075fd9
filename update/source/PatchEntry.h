#pragma once

#include <cstdint>
#include <string>

namespace Updater {

// One kept entry of the server's patch list.
struct PatchEntry {
    std::uint32_t version = 0; // packed (see packVersion)
    std::string url;           // patch file URL; empty when the entry was cut short
};

} // namespace Updater
