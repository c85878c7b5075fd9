#pragma once

// Layout of a Phase One raw frame, read from its container directory and used
// by the Phase One loaders. All 0 until the container parser fills them.

#include <cstdint>

namespace Vesk {

struct PhaseOneInfo {
    std::int32_t format = 0;
    std::int32_t keyOffset = 0;
    std::int32_t black = 0;
    std::int32_t blackOffset = 0;
    std::int32_t splitColumn = 0;
    std::int32_t tag21a = 0;
    float tag210 = 0;
};

} // namespace Vesk
