#pragma once

// The operations of the camera raw decoder, as the importer uses them. For one
// file the importer records a new context (RawDevelopment.h) with its demosaic
// method, calls developRawImage, and on result 1 getRawOutputSize and
// convertRawToImage, then ends the development.
//
// Thread use: one development at a time in the process (the importer's import
// lock); the operations work on the recorded context.
//
// The decoding itself goes through a table of operations. The built-in table
// is the engine's decoder (RawDevelopDriver.h, RawOutputStage.h); tests may put
// a decoder of their own in its place.

#include "core/VeskExport.h"

#include <QString>

#include <opencv2/core.hpp>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

struct RawDevelopContext;

// Result codes of developRawImage.
enum ERawDevelopResult {
    RawDevelopOk = 1,
    RawDevelopUnknownFormat = 2,   // not a raw format the decoder knows
    RawDevelopCannotOpen = 3,      // the file cannot be opened (is not open)
    RawDevelopDecodeError = 100,   // the file is damaged, or no context is recorded
};

// Develops `file`, read whole through its one open descriptor, into the
// recorded context, whose demosaic method is set. Reports progress through
// the context's reporter and stops early when its cancel flag is set.
VESK_EXPORT int developRawImage(const Platform::ReadOnlyFile& file);
// The same for the file at `path`, opened for it alone.
VESK_EXPORT int developRawImage(const QString& path);

// The developed output size of the recorded context: layout (Fuji, "D1X"),
// orientation and border applied. Meaningful only after developRawImage gave 1;
// 0 x 0 when nothing is recorded.
VESK_EXPORT void getRawOutputSize(int& width, int& height);

// The developed picture as a new 16-bit, 3-channel BGR, sRGB-encoded image of
// (width / factor) x (height / factor) pixels (factor below 1 counts as 1).
// Sets the working space to "sRGB" and records the intent. When the cancel
// flag is found set, the development is ended (context deleted, record
// cleared) and the result is empty; it is empty too when nothing is recorded.
VESK_EXPORT cv::Mat convertRawToImage(int intent, int width, int height, int factor);

// The decoder behind the operations above. Both entries receive the recorded
// context; `develop` reads the file it is given (never one by its name),
// `convert` receives a factor of at least 1 and should check the cancel
// flag as it goes.
struct RawDecoderOperations {
    int (*develop)(RawDevelopContext& context, const Platform::ReadOnlyFile& file);
    cv::Mat (*convert)(RawDevelopContext& context, int width, int height, int factor);
};

// Puts `operations` (kept by pointer; must outlive its use) in place of the
// decoder; null restores the built-in one.
VESK_EXPORT void setRawDecoderOperations(const RawDecoderOperations* operations);

} // namespace Vesk
