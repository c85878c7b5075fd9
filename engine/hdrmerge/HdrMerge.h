#pragma once

// The whole merge module for its caller, the merge node. The node runs, for
// one bracket: createMerger; alignImages (more than one input and alignment
// on); setDefaultResponse; deghostImages (ghost reduction on); mergeExposures;
// splitLuminanceAndKey; destroyMerger; then deletes the context.

#include "hdrmerge/Alignment.h"
#include "hdrmerge/ExposureEstimation.h"
#include "hdrmerge/GhostMask.h"
#include "hdrmerge/HdrMergeContext.h"
#include "hdrmerge/LuminanceSplit.h"
#include "hdrmerge/MergeHooks.h"
#include "hdrmerge/RadianceMerge.h"
#include "hdrmerge/TransferCurveFit.h"
