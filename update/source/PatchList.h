#pragma once

// The server's patch list: whitespace-separated tokens, five per entry
// (version, patch URL, flags, notes URL, picture URL).

#include <cstdint>
#include <string>
#include <vector>

#include "PatchEntry.h"

namespace Updater {

struct UpdaterState;

// Fills `list` (emptied first) with the entries newer than `localVersion`,
// in file order. A kept entry whose flags hold "-r" sets the state's restart
// mark and is the last one read.
void parsePatchList(std::uint32_t localVersion, std::vector<PatchEntry>& list,
                    const std::string& text, UpdaterState& state);

} // namespace Updater
