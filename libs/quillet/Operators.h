#pragma once

// The three operators behind XDll. Each reads the block's luminance and
// planes, uses `logLum` (W x H floats) as its working picture and writes the
// 8-bit output; the block has been checked by the caller. Throw only
// std::bad_alloc.

#include "TMOParamBlock.h"

#include "RowLoop.h"

namespace Quillet {

// Balancer: natural local tone mapping. Edge-aware base/detail split of log
// luminance; the base is compressed, the detail kept as far as the local
// lighting asks.
void runBalancer(const TMOParamBlock& block, float* logLum, ToneCore::Progress& progress);

// Enhancer: strong local contrast at two scales and fine detail, with fill
// light for the shadows.
void runEnhancer(const TMOParamBlock& block, float* logLum, ToneCore::Progress& progress);

// Compressor: one global curve from the strength and the luminance offset.
void runCompressor(const TMOParamBlock& block, float* logLum, ToneCore::Progress& progress);

} // namespace Quillet
