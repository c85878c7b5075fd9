#pragma once

// The typed words of a request to the engine client: the command id that
// the answer carries back, whether a busy post-process worker may keep only
// the newest of a burst, and whether a value is only stored.
//
// The numbers of CommandId are the ones every answer carries (the client's
// signals keep plain ints: a window compares them with toInt()). Numbers the
// callers choose themselves (thumbnail requests) are not command ids.

namespace Vesk {

enum class CommandId : int {
    // A new source: reset and loading files or folders.
    Load = -1,
    // A batch job (its progress reports carry it).
    Batch = -1,
    // The refit of the view after a crop.
    Refit = 0,
    // Values sent while a control moves, and zoom, turn and pan regions.
    Live = 1,
    // Loading a chosen merge set.
    MergeSet = 2,
    // Values sent on release, tone-mapping modes, resets and whole
    // parameter sets; also the main window's request for the present view.
    Release = 3,
    // The automatic white balance (its report comes back with this id).
    AutoWhiteBalance = 4,
    // A change of the preview scale.
    PreviewScale = 6,
    // Saving the present picture.
    Save = 9,
    // A crop region.
    CropRegion = 10,
    // Saving "Photo.jpg" for the sharing window.
    Share = 13,
    // Cut and turn at full size: answered by updateFullImg.
    FullImage = 15,
    // Saving for the outside editor.
    Editor = 16,
};

constexpr int toInt(CommandId id) { return static_cast<int>(id); }

// Whether a busy post-process worker may replace this request by a newer one
// (only the newest of a burst runs) or must queue it.
enum class Coalescing : bool { Queue = false, KeepNewest = true };

// A value that only goes into its node (the enhancement amount before the
// enhancement picture exists) or one that re-runs the pipeline.
enum class ValueEffect : bool { Run = false, StoreOnly = true };

} // namespace Vesk
