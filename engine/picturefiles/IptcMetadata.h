#pragma once

// IPTC-NAA metadata (captions, keywords, by-line, copyright) read from a
// block of datasets, as a TIFF file stores it (ImageLibraryFile.h), and
// given to a FreeImage bitmap the way FreeImage's JPEG reader gives a JPEG
// file's: so that a picture saved from a TIFF file carries them as one saved
// from a JPEG file does.
//
// The block comes from the user's file: every length is checked against
// the block, and reading stops at the first dataset that is not whole.
// No state; callable from any thread for different blocks and bitmaps.

#include "core/VeskExport.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

struct FIBITMAP;

namespace Vesk {
namespace Iptc {

// One dataset: its record (2 is the application record, the captions'),
// its number within the record, and its bytes.
struct Dataset {
    unsigned record = 0;
    unsigned number = 0;
    QByteArray value;
};

// The whole datasets at the start of `block`, in order. Each is the marker
// 0x1C, the record, the number and the length of its value: 16 bits
// (big-endian) below 0x8000, or 0x8000 plus the count (1 to 8) of the
// bytes that follow and hold it. Reading stops at the end of the block, at
// a byte that is not the marker (the zeros that pad a block end there), or
// at a dataset whose header or value runs past the block.
VESK_EXPORT std::vector<Dataset> readDatasets(const QByteArray& block);

// Gives the bitmap the datasets of record 2 that FreeImage's JPEG writer
// writes back as themselves, as FreeImage's JPEG reader makes its tags of
// the IPTC model: tag id 0x0200 + number, FreeImage's key for the number,
// ASCII bytes of the value (the record version, number 0, as a 16-bit
// number of the machine's order, when it has two bytes); the Keywords and
// SupplementalCategories joined with ";" in their order, the last one of
// any other number. Left out: empty values; numbers FreeImage has no key
// for (its writer would write them back as dataset 255); values of 32 KB
// or more (its writer writes two bytes of length, which then claim the
// extended form); and whatever no longer fits the one segment of a JPEG
// file (FreeImage then fails the whole save), counted in the datasets'
// order. A tag of the bitmap with the same key is replaced.
VESK_EXPORT void setMetadata(FIBITMAP* bitmap, const std::vector<Dataset>& datasets);

} // namespace Iptc
} // namespace Vesk
