#pragma once

// The built-in object types, in the order in which every object manager
// registers their factories; type ids follow this order (a slot left empty
// gets no id, so the ids stay without gaps).
//
// The file of each factory class fills its own slot with one static object,
// so the object manager's code names none of them:
//     static const CBuiltinFactories::Slot imageEntitySlot(BFS_IMAGE_ENTITY,
//         [](CBase* base) -> CBaseObjectFactory* { return new CImageEntityFactory(base, nullptr); });
// Likewise the file of the adjustment context hands the manager its maker and
// releaser with one CBuiltinFactories::AlgColorMapHooks object.
//
// Slots are filled while the library loads and only read afterwards.

#include "core/VeskExport.h"

namespace Vesk {

class CBase;
class CBaseObjectFactory;
struct SAlgColorMap;

enum EBuiltinFactorySlot {
    BFS_BASE = 0,
    BFS_MULTI_SELECTION,
    BFS_VIEWPORT,
    BFS_NODE,
    BFS_IMAGE_ENTITY,
    BFS_IMAGE_IMPORTER,
    BFS_WIDGET_NOTIFIER,
    BFS_ALGORITHM_GLOBAL_CONVERT_GRAY,
    BFS_ALGORITHM_GLOBAL_BRIGHTNESS,
    BFS_ROI_MAKER,
    BFS_ALGORITHM_IMAGE_ENHANCE,
    BFS_ALGORITHM_TONE_MAPPING,
    BFS_ALGORITHM_MERGE,
    BFS_ALGORITHM_GLOBAL_CONTRAST,
    BFS_ALGORITHM_GLOBAL_SATURATION,
    BFS_ALGORITHM_COLOR,
    BFS_ALGORITHM_AUTO_WHITE_BALANCE,
    BFS_ALGORITHM_LENS_CORRECTION,
    BFS_ALGORITHM_IMAGE_BLEND,
    BFS_ALGORITHM_ABERRATION,
    BFS_ALGORITHM_EXPOSURE,
    BFS_ALGORITHM_SMOOTH_AND_SHARP,
    BFS_ALGORITHM_LIGHT_DARK,
    BFS_ALGORITHM_WHITE_BLACK_POINT,
    BFS_ROTATE,
    BFS_ALGORITHM_CURVE,
    BFS_ALGORITHM_GLOBAL_BEGIN,
    BFS_ALGORITHM_GLOBAL_END,
    BFS_ALGORITHM_NOISE,
    BFS_ALGORITHM_SAVE_IMAGE,
    BFS_ALGORITHM_RESIZE,
    BFS_COUNT
};

class VESK_EXPORT CBuiltinFactories {
public:
    // Makes the factory of a slot over an engine root.
    using Maker = CBaseObjectFactory* (*)(CBase* base);
    using AlgColorMapMaker = SAlgColorMap* (*)();
    using AlgColorMapReleaser = void (*)(SAlgColorMap* context);

    // Fills a slot (a later Slot for the same slot replaces the maker).
    class VESK_EXPORT Slot {
    public:
        Slot(EBuiltinFactorySlot slot, Maker maker);
    };

    class VESK_EXPORT AlgColorMapHooks {
    public:
        AlgColorMapHooks(AlgColorMapMaker maker, AlgColorMapReleaser releaser);
    };

    // Null for an empty slot or one out of range.
    static Maker maker(int slot);
    // The type name the slot's factory must register ("Base", "Multi
    // Selection" ...); empty out of range.
    static const char* typeName(int slot);

    // Null until the adjustment context's file has set them.
    static AlgColorMapMaker algColorMapMaker();
    static AlgColorMapReleaser algColorMapReleaser();
};

} // namespace Vesk
