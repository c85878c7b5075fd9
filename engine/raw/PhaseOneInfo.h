#pragma once

// What the Phase One header tells the Phase One loaders and their
// calibration pass: all 0 until the header parser fills them.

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
