/*
 * Keeps one process-wide table of function pointers, indexed by slot, from which factories are
 * made. Static Slot and AlgColorMapHooks objects write into it while their files initialise, and
 * the static getters read it later. The table fills five slots itself; a slot nobody fills stays
 * null.
 */
#include "scene/CBuiltinFactories.h"

#include "core/CBaseObjectFactory.h"
#include "core/CMultiSelFactory.h"
#include "core/CNodeFactory.h"
#include "scene/CViewportFactory.h"
#include "scene/CWidgetNotifierFactory.h"

namespace Vesk {

namespace {

// The position is the slot number, so the order must match EBuiltinFactorySlot: index 4 is
// "ImageEntity" for BFS_IMAGE_ENTITY. A slot added to the enum without a name here still compiles
// and leaves a null pointer at the end.
const char* const TypeNames[BFS_COUNT] = {
    "Base",
    "Multi Selection",
    "Viewport",
    "Node",
    "ImageEntity",
    "ImageImporter",
    "WidgetNotifier",
    "AlgorithmGlobalConvertGray",
    "AlgorithmGlobalBrightness",
    "ROIMaker",
    "AlgorithmImageEnhance",
    "AlgorithmToneMapping",
    "AlgorithmMerge",
    "AlgorithmGlobalContrast",
    "AlgorithmGlobalSaturation",
    "AlgorithmColor",
    "AlgorithmAutoWhiteBalance",
    "AlgorithmLensCorrection",
    "AlgorithmImageBlend",
    "AlgorithmAberration",
    "AlgorithmExposure",
    "AlgorithmSmoothAndSharp",
    "AlgorithmLightDark",
    "AlgorithmWhiteBlackPoint",
    "Rotate",
    "AlgorithmCurve",
    "AlgorithmGlobalBegin",
    "AlgorithmGlobalEnd",
    "AlgorithmNoise",
    "AlgorithmSaveImage",
    "AlgorithmResize",
};

// A constructor has no address to store, so each instantiation supplies a plain function of the
// Maker type. The new object belongs to the caller; nothing is kept here.
template <typename Factory>
CBaseObjectFactory* make(CBase* base)
{
    return new Factory(base, nullptr);
}

struct Table {
    CBuiltinFactories::Maker makers[BFS_COUNT] = {};
    CBuiltinFactories::AlgColorMapMaker contextMaker = nullptr;
    CBuiltinFactories::AlgColorMapReleaser contextReleaser = nullptr;

    Table()
    {
        // The types whose classes live with the object model and the
        // manager; every other slot is filled from its class's own file.
        makers[BFS_BASE] = &make<CBaseObjectFactory>;
        makers[BFS_MULTI_SELECTION] = &make<CMultiSelFactory>;
        makers[BFS_VIEWPORT] = &make<CViewportFactory>;
        makers[BFS_NODE] = &make<CNodeFactory>;
        makers[BFS_WIDGET_NOTIFIER] = &make<CWidgetNotifierFactory>;
    }
};

// Made on first use: the Slot objects of other files may run first.
Table& table()
{
    // The constructor finishes before the first Slot writes, so a Slot for one of the five preset
    // slots replaces the preset and is not overwritten by it.
    static Table instance;
    return instance;
}

} // namespace

CBuiltinFactories::Slot::Slot(EBuiltinFactorySlot slot, Maker maker)
{
    // A slot outside the array, such as BFS_COUNT itself, is ignored, as writing it would run past
    // the end.
    if (slot >= 0 && slot < BFS_COUNT)
        table().makers[slot] = maker;
}

CBuiltinFactories::AlgColorMapHooks::AlgColorMapHooks(AlgColorMapMaker maker, AlgColorMapReleaser releaser)
{
    table().contextMaker = maker;
    table().contextReleaser = releaser;
}

CBuiltinFactories::Maker CBuiltinFactories::maker(int slot)
{
    return slot >= 0 && slot < BFS_COUNT ? table().makers[slot] : nullptr;
}

const char* CBuiltinFactories::typeName(int slot)
{
    return slot >= 0 && slot < BFS_COUNT ? TypeNames[slot] : "";
}

CBuiltinFactories::AlgColorMapMaker CBuiltinFactories::algColorMapMaker() { return table().contextMaker; }
CBuiltinFactories::AlgColorMapReleaser CBuiltinFactories::algColorMapReleaser() { return table().contextReleaser; }

} // namespace Vesk
