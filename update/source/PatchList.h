#pragma once

// The server's patch list: whitespace-separated tokens, five per entry
// (version, patch URL, flags, notes URL, picture URL).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PatchEntry.h"

namespace Updater {

struct UpdaterState;

// The newer versions one run acts on: Update applies at most this many
// patches a run (the rest wait for the next), and the program's update
// check records at most this many versions.
constexpr std::size_t kMaxPatchesPerRun = 16;

// Fills `list` (emptied first) with the entries newer than `localVersion`,
// in file order. A kept entry whose flags hold "-r" sets the state's restart
// mark and is the last one read.
void parsePatchList(std::uint32_t localVersion, std::vector<PatchEntry>& list,
                    const std::string& text, UpdaterState& state);

} // namespace Updater
