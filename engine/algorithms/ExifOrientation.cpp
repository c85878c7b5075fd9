#include "algorithms/ExifOrientation.h"

#include "algorithms/ExifWalk.h"

#include <FreeImage.h>

#include <optional>

namespace Vesk {

namespace {

constexpr std::uint16_t TagOrientation = 0x0112;
constexpr std::uint16_t TagMakerNote = 0x927C;
constexpr std::uint16_t TypeLong = 4;
constexpr std::uint16_t TypeSignedLong = 9;

} // namespace

int rewriteExifOrientation(unsigned char* block, std::size_t length)
{
    const std::optional<Exif::Tiff> tiff = Exif::tiffOf(block, length);
    if (!tiff)
        return 0;
    int rewritten = 0;
    Exif::walkIfds(*tiff, [&](const Exif::Entry& entry) {
        if (entry.tag == TagMakerNote)
            return Exif::Step::Stop;
        // Set as its own type: a LONG's first two bytes are its high half in
        // a big-endian block.
        if (entry.tag == TagOrientation && (entry.type == TypeLong || entry.type == TypeSignedLong)
            && entry.size >= 4) {
            Exif::writeLong(*tiff, entry.data, 1);
            ++rewritten;
        } else if (entry.tag == TagOrientation && entry.size >= 2) {
            Exif::writeShort(*tiff, entry.data, 1);
            ++rewritten;
        }
        return Exif::Step::Next;
    });
    return rewritten;
}

bool resetExifOrientation(FIBITMAP* bitmap)
{
    if (!bitmap)
        return false;
    FITAG* orientation = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &orientation) || !orientation)
        return false;
    const void* value = FreeImage_GetTagValue(orientation);
    if (!value || FreeImage_GetTagLength(orientation) < 2 || *static_cast<const std::uint16_t*>(value) == 1)
        return false;
    FITAG* raw = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &raw) || !raw)
        return false;
    // The tag's value is the bitmap's own copy; rewriting it in place is what
    // FreeImage's JPEG writer then stores.
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(FreeImage_GetTagValue(raw)));
    return rewriteExifOrientation(bytes, FreeImage_GetTagLength(raw)) > 0;
}

} // namespace Vesk
