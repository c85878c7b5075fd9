#pragma once

// Demosaicing of a decoded raw frame: the green value of every pixel, into
// the context's green plane. Red and blue follow row by row in the output
// stage (RawOutputStage.h).
//
// "hphd": edge-directed, with a heterogeneity-projection decision per pixel
// (1 along the row, 2 along the column, 0 all four directions), for every
// three-colour camera. "vng4": variable number of gradients over four
// colours, for four-colour sensors.
//
// Both read the context's result (size, pattern words, pixel plane) and stop
// early, leaving the plane incomplete, when the cancel flag is set; the output
// stage then ends the development at its first check. Thread use: one call per
// context; the passes fan out into OpenMP loops whose threads write disjoint
// rows or columns, so results do not depend on the thread count.

#include "core/VeskExport.h"

namespace Vesk {

struct RawDevelopContext;

// Reports progress 40, 60, 70 and 80.
VESK_EXPORT void demosaicHphd(RawDevelopContext& context);
// Reports progress 30, 50, 70 and 80.
VESK_EXPORT void demosaicVng4(RawDevelopContext& context);

// The three passes of "hphd". The heterogeneity map has `result.height` rows
// of `result.width` floats, zeroed; the vertical pass fills columns
// [firstColumn, endColumn) of it, the horizontal pass rows [firstRow, endRow)
// of the context's decision map (allocated, zeroed), and the green pass rows
// [firstRow, endRow) of the green plane (allocated).
VESK_EXPORT void hphdVerticalPass(RawDevelopContext& context, float* heterogeneity, int firstColumn, int endColumn);
VESK_EXPORT void hphdHorizontalPass(RawDevelopContext& context, const float* heterogeneity, int firstRow, int endRow);
VESK_EXPORT void hphdGreenRows(int firstRow, int endRow, RawDevelopContext& context);

} // namespace Vesk
