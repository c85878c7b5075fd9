#pragma once

// What each raw loader must find in the file for a whole frame, and the check
// that the file holds it, made before the frame is allocated.
//
// A header may claim a frame of 120 megapixels (over a gigabyte once
// allocated) in a file of a few hundred kilobytes. Every loader reads its
// samples from the file at some best ratio: exactly its packing for
// uncompressed data, at least the shortest code of its Huffman or block code
// for compressed data. A file that holds fewer bytes than the frame needs at
// that ratio cannot fill the frame, and is refused before anything of the
// frame's size is made. The ratios are a table beside the loaders
// (RawLoaderData.cpp); a loader whose coding gives no sound ratio (the
// interval coder of the SMaL sensors) is not in it and is never refused here.
//
// The check only ever refuses a file that the loader would fail on, or that
// would leave part of the frame unread: every ratio is a lower bound of what
// the loader reads, and one byte a row is left for row padding and for
// samples grouped across rows.
//
// Thread use: reads the decoder only; any thread that owns the decoder.

#include "core/VeskExport.h"

#include <QString>

#include <cstdint>

namespace Vesk {

class RawDecoder;

struct RawDataCheck {
    bool fits = true;
    // Why not, in words, for the importer's message; empty when it fits.
    QString reason;
};

// Whether the file behind `decoder` (identified, stream open) can hold the
// frame that its loader decodes.
VESK_EXPORT RawDataCheck checkRawData(const RawDecoder& decoder);

// The row layout of the bit-packed loader: bytes a row takes in the file and
// samples it holds. A width in bytes (rawWidth x 8 covers the visible row at
// the depth) holds as many samples as fit; otherwise rawWidth samples fill
// whole bytes.
struct PackedRowLayout {
    std::int64_t bytes = 0;
    std::int64_t samples = 0;
};
VESK_EXPORT PackedRowLayout packedRowLayout(int rawWidth, int width, int bitsPerSample);

} // namespace Vesk
