#pragma once

// The state of the one camera-raw development in progress in the process.
//
// The importer creates a context, records it as the development in progress
// (RawDevelopment.h), names the demosaic method and asks the decoder to develop
// a file into it; the decoder's output stage then turns the developed pixels
// into a 16-bit sRGB image. Only the importer's thread touches the context,
// except for the cancel flag, which the GUI thread may set at any time.

#include "core/VeskExport.h"
#include "raw/RawLargeBlocks.h"
#include "raw/RawReporter.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Vesk {

// What the decoder leaves behind after a development: the developed pixels and
// the embedded thumbnail. Owned by the context, freed with it.
struct RawDecoderResult {
    int width = 0;                  // size of the pixel buffer, in pixels
    int height = 0;
    int colors = 0;                 // samples per pixel in the buffer
    LargeBuffer<std::uint16_t> pixels;      // row-major, `colors` samples a pixel
    std::vector<std::uint16_t*> rows;       // row table into `pixels`
    std::vector<unsigned char> thumbnail;   // embedded preview, as stored in the file

    // What the decode hands to the development besides the pixels.
    std::uint32_t cfaPattern = 0;       // colour filter word after the green merge; 0: full colour
    std::uint32_t preMergePattern = 0;  // the word before the merge (four-colour demosaic)
    int colorCount = 0;                 // colours of the sensor after the merge (1, 3 or 4)
    double whiteGain = 1.0;             // 1 / smallest of the first three channel multipliers
    QString model;                      // camera model as identification left it
    float cameraMatrix[3][3] = {};      // camera to linear sRGB, row by row
};

struct VESK_EXPORT RawDevelopContext {
    RawDevelopContext();
    ~RawDevelopContext();
    RawDevelopContext(const RawDevelopContext&) = delete;
    RawDevelopContext& operator=(const RawDevelopContext&) = delete;

    // Set by the importer before the development; "hphd", "vng4" or "eahd".
    QString demosaicMethod;
    // Set to "sRGB" by the output stage: raw output is always sRGB.
    QString workingSpace;
    // Recorded by the output stage; not otherwise used.
    int renderingIntent = 0;

    // Set from another thread by the importer's cancel; read all through the
    // development and the conversion.
    std::atomic<bool> cancel{false};

    // Where the development reports its progress and warnings; the default
    // reporter unless the caller gives another.
    RawReporter reporter = defaultRawReporter();

    // Why the development failed, in words, when the decoder can say it (a
    // file it does not take for camera raw, a frame too large, more than the
    // file's data can fill, data that ended or was damaged while it was
    // read); empty otherwise, and after a cancel. The importer adds it to
    // its message.
    QString failure;

    // Pixels cut from each edge of the developed picture.
    int border = 4;
    // Fuji sensors store the picture turned by 45 degrees; the "D1X" stores
    // half-height rows.
    bool fujiLayout = false;
    bool d1xLayout = false;
    int fujiWidth = 0;
    // Developed raw size, before orientation and border.
    int rawWidth = 0;
    int rawHeight = 0;
    // Turn of the output in degrees: 0, 90, 180 or 270.
    int orientation = 0;

    RawDecoderResult result;

    // The decoder's own working state (matrices, per-row work arrays, the
    // float encoding table) lives here too; it is released with the context.
    std::vector<float> encodingTable;
    std::vector<std::vector<float>> workArrays;

    // Set up by the development: the camera matrix as doubles, the matrix
    // from camera values to XYZ (D50), the white gain, and the demosaic's
    // output (green of every pixel, and the direction map of "hphd"; both
    // `result.height` rows of `result.width`).
    double cameraMatrix[3][3] = {};
    double cameraToXyz[3][3] = {};
    double whiteGain = 1.0;
    LargeBuffer<std::uint16_t> greenPlane;
    LargeBuffer<std::uint8_t> decisionMap;
};

// A new context (border 4, cancel clear, nothing decoded); null only when
// memory runs out.
VESK_EXPORT RawDevelopContext* createRawDevelopContext();

// Frees the context with everything it holds. Does not touch the record of the
// development in progress: the caller clears it.
VESK_EXPORT void deleteRawDevelopContext(RawDevelopContext* context);

} // namespace Vesk
