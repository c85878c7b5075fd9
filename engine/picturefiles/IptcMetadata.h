#pragma once

// IPTC-NAA metadata (captions, keywords, by-line, copyright) read from a
// block of datasets, as a TIFF or JPEG file stores it (ImageLibraryFile.h),
// and made into the IPTC segment of a saved JPEG file, which carries the
// block as the source had it. A TIFF file's is also given to a FreeImage
// bitmap as tags, the way FreeImage's JPEG reader gives a JPEG file's, for
// the library's writers of the other formats.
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

// The APP13 segments that give a saved JPEG file the datasets of a
// source's block so that other programs read in it what they read in the
// source; FreeImage's JPEG writer cannot (it writes record 2 alone, a
// record version 2 of its own, repeated datasets last first, and splits
// keywords at ";"). The block is one IPTC-NAA resource (8BIM 0x0404),
// whose run of bytes fills as many segments as it needs, one after the
// other, each its marker, its length and "Photoshop 3.0" before its part
// of the run: a segment holds 65519 bytes of it, and all but the last are
// full. Readers take the resources of all Photoshop segments as one run
// (ImageLibraryFile::jpegIptcBlock). Empty when the block has nothing of
// records 1 and 2.
//
// Of record 1 (the envelope) the record version and the coded character
// set (1:90, ESC % G for UTF-8) come, which tells readers how the text is
// encoded; its other datasets describe a transmission, not the picture.
// Record 2 comes whole, its record version first (the source's; 4, the
// standard's, when it has none), then its other datasets in their order,
// repeated ones (keywords, by-lines) as they come, every value's bytes as
// they were: a block without a character set keeps its bytes, which
// readers take as Latin-1. Values of 32 KB or more take the extended
// length. Datasets of other records (about an object's data) are left
// out, and so is whatever would take the resource past the run a JPEG
// file's reader reads (ImageLibraryFile::kIptcBlockBound), counted in the
// above order: a block read from a file comes back whole. With `leftOut`,
// `*leftOut` is set to how many datasets were left out for want of room
// (those of other records and the rest of the envelope are not counted:
// they are left out whatever the room).
VESK_EXPORT QByteArray jpegSegment(const std::vector<Dataset>& datasets, std::size_t* leftOut = nullptr);

} // namespace Iptc
} // namespace Vesk
