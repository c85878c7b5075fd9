#pragma once

// Ghost masks: where an object moved between shots, the inputs disagree.
// Each input is compared with one reference input through the transfer curves
// between neighbours: a value of the brighter input of a pair predicts a
// tolerance band for the darker one, a pixel outside the band in any colour
// channel is a candidate, and erosion and dilation clean the candidates up.
// The mask holds one bit per input; the ghost-aware merge never takes a
// marked input at a marked pixel (see RadianceMerge.h).

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

#include <array>
#include <cstdint>

namespace Vesk {

// Per brighter value (8-bit scale) the inclusive range of darker values that agree.
struct ToleranceBand {
    std::array<uint8_t, 256> lower {};
    std::array<uint8_t, 256> upper {};
};

// Fits the transfer curves, picks the reference and builds the context's
// ghost mask. Returns 0. With more inputs than the mask has bits
// (kMaxGhostMaskInputs) it builds no mask and logs a warning; the merge then
// runs without ghost reduction.
VESK_EXPORT int deghostImages(HdrMergeContext* context);

// The band of a chain table t: [t[v - 6] - 6, t[v + 6] + 6], clamped to 0 ... 255.
VESK_EXPORT ToleranceBand toleranceBand(const uint8_t* chain);
// The same from the bound tables of a chain (chainBoundTables): the lower
// edge from the lower bounds, the upper edge from the upper ones.
VESK_EXPORT ToleranceBand toleranceBand(const uint8_t* low, const uint8_t* high);

// Whether input a and its brighter neighbour a + 1 agree where a + 1 is near
// saturation: at most 1/256 of the frame may disagree after two erosions.
VESK_EXPORT bool pairConsistent(HdrMergeContext* context, int a);

// Whether the context holds a ghost mask that the merge can use: one bit for
// every input, over input 0's frame.
VESK_EXPORT bool hasUsableGhostMask(const HdrMergeContext& context);

// ORs `bit` into the mask wherever input lo disagrees with input hi (lo < hi),
// after two erosions and three dilations of the raw disagreement, and where
// raw disagreement lies within 8 pixels of what those leave.
VESK_EXPORT void markDisagreement(HdrMergeContext* context, int lo, int hi, uint32_t bit);

} // namespace Vesk
