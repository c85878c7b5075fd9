#pragma once

// The adjustment context of the engine instance a node belongs to: the one
// its object manager owns (replaced by each begin node), or null when the
// node has no manager or the manager could not make one. The value-recording
// nodes write into it; the end node's pass reads it.

#include "algorithms/SAlgColorMap.h"
#include "core/CBaseObject.h"
#include "scene/CObjectManager.h"

namespace Vesk {

inline SAlgColorMap* adjustmentContext(const CBaseObject* node)
{
    CObjectManager* manager = node ? node->getObjectManager() : nullptr;
    return manager ? static_cast<SAlgColorMap*>(manager->getAlgColorMap()) : nullptr;
}

// Composes a curve of SAlgColorMap::CurveSize levels into the node's
// context; nothing without a context.
inline void composeIntoContext(const CBaseObject* node, const int* curve)
{
    if (SAlgColorMap* context = adjustmentContext(node))
        composeCurve(curve, context);
}

} // namespace Vesk
