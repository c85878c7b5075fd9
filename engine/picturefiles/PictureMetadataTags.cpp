#include "picturefiles/PictureMetadataTags.h"

#include <FreeImage.h>

namespace Vesk {
namespace PictureMetadataTags {

namespace {

// The numbers FreeImage's readers give these tags.
constexpr WORD kOrientationTag = 0x0112;
constexpr WORD kCommentMarker = 0xFE;
constexpr WORD kXmpMarker = 0xE1;

} // namespace

bool setTag(FIBITMAP* bitmap, int model, const char* key, unsigned id, int type, std::uint32_t count,
            const void* value, std::uint32_t length)
{
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return false;
    const bool set = FreeImage_SetTagKey(tag, key) && FreeImage_SetTagID(tag, WORD(id))
        && FreeImage_SetTagType(tag, FREE_IMAGE_MDTYPE(type)) && FreeImage_SetTagCount(tag, count)
        && FreeImage_SetTagLength(tag, length) && FreeImage_SetTagValue(tag, value)
        && FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), bitmap, key, tag);
    FreeImage_DeleteTag(tag);
    return set;
}

void giveExif(FIBITMAP* bitmap, const QByteArray& block, bool hasOrientation, std::uint32_t orientationValue)
{
    if (block.isEmpty() || block.size() > kMostExifBytes)
        return;
    setTag(bitmap, FIMD_EXIF_RAW, "ExifRaw", 0, FIDT_BYTE, std::uint32_t(block.size()), block.constData(),
           std::uint32_t(block.size()));
    if (hasOrientation) {
        // What matters of a value a SHORT cannot hold is that it is not 1:
        // the save sets the block's entry to 1 over pixels it did not turn.
        const WORD value = orientationValue <= 0xFFFF ? WORD(orientationValue) : 0;
        setTag(bitmap, FIMD_EXIF_MAIN, "Orientation", kOrientationTag, FIDT_SHORT, 1, &value, sizeof value);
    }
}

void giveComment(FIBITMAP* bitmap, QByteArray text)
{
    text.append('\0');
    setTag(bitmap, FIMD_COMMENTS, "Comment", kCommentMarker, FIDT_ASCII, std::uint32_t(text.size()),
           text.constData(), std::uint32_t(text.size()));
}

void giveXmp(FIBITMAP* bitmap, const QByteArray& packet)
{
    if (packet.isEmpty())
        return;
    setTag(bitmap, FIMD_XMP, "XMLPacket", kXmpMarker, FIDT_ASCII, std::uint32_t(packet.size()),
           packet.constData(), std::uint32_t(packet.size()));
}

FIBITMAP* turnedUpright(FIBITMAP* bitmap, int orientation)
{
    // FreeImage's angles turn counter-clockwise.
    double angle = 0;
    bool mirrorRows = false;    // left and right
    bool mirrorColumns = false; // top and bottom, after the turn
    switch (orientation) {
    case 2: mirrorRows = true; break;
    case 3: angle = 180; break;
    case 4: mirrorColumns = true; break;
    case 5: angle = 90; mirrorColumns = true; break;  // the rows become the columns
    case 6: angle = -90; break;
    case 7: angle = -90; mirrorColumns = true; break; // and read from the far corner
    case 8: angle = 90; break;
    default: return bitmap;
    }
    if (angle != 0) {
        FIBITMAP* turned = FreeImage_Rotate(bitmap, angle); // keeps the resolution and metadata
        FreeImage_Unload(bitmap);
        if (!turned)
            return nullptr;
        bitmap = turned;
    }
    if ((mirrorRows && !FreeImage_FlipHorizontal(bitmap)) || (mirrorColumns && !FreeImage_FlipVertical(bitmap))) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

} // namespace PictureMetadataTags
} // namespace Vesk
