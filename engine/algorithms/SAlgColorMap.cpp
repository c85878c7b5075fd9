/*
 * Makes, frees and updates the adjustment context. A file-level hooks object names the create and
 * release functions, and composeCurve folds one curve after another into the context's table.
 */
#include "algorithms/SAlgColorMap.h"

#include "scene/CBuiltinFactories.h"

#include <algorithm>
#include <new>

namespace Vesk {

namespace {

// Every object manager of this library makes and frees its context here.
const CBuiltinFactories::AlgColorMapHooks contextHooks(&createAlgColorMap, &releaseAlgColorMap);

int level(int value)
{
    return std::clamp(value, 0, SAlgColorMap::CurveSize - 1);
}

} // namespace

SAlgColorMap::SAlgColorMap()
{
    for (int i = 0; i < CurveSize; ++i)
        toneCurve[i] = i;
}

SAlgColorMap* createAlgColorMap()
{
    return new (std::nothrow) SAlgColorMap();
}

void releaseAlgColorMap(SAlgColorMap* context)
{
    delete context;
}

void composeCurve(const int* newCurve, SAlgColorMap* context)
{
    if (!newCurve || !context)
        return;
    // Updating in place is safe: each entry depends only on its own old value. An entry of 300
    // becomes newCurve[300].
    for (int& entry : context->toneCurve)
        entry = level(newCurve[level(entry)]);
    context->stageFlags |= SAlgColorMap::CurveStage;
}

} // namespace Vesk
