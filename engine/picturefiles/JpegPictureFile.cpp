/*
 * Decodes a JPEG's pixels, turns them if asked, then attaches the profile, comment, XMP and EXIF
 * found at the byte ranges the walk recorded, so the walk must be of this same file.
 */
#include "picturefiles/JpegPictureFile.h"

#include "picturefiles/FileIccProfile.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureMetadataTags.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

namespace Vesk {
namespace JpegPictureFile {

namespace {

void giveMetadata(FIBITMAP* bitmap, const Platform::ReadOnlyFile& file, const JpegStreamWalk& walk)
{
    QByteArray profile = FileIccProfile::jpegProfile(file, walk);
    if (!profile.isEmpty())
        FreeImage_CreateICCProfile(bitmap, profile.data(), long(profile.size()));
    // A comment segment without data still sets hasComment, with a length of 0.
    if (walk.hasComment)
        PictureMetadataTags::giveComment(bitmap, file.readBytes(walk.comment.at, walk.comment.length));
    if (walk.hasXmp)
        PictureMetadataTags::giveXmp(bitmap, file.readBytes(walk.xmp.at, walk.xmp.length));
    // The range is the last whole EXIF block's; the orientation may come from an earlier block
    // when that one lacks the entry.
    if (walk.hasExif)
        PictureMetadataTags::giveExif(bitmap, file.readBytes(walk.exif.at, walk.exif.length), walk.hasOrientation,
                                      walk.orientationValue);
}

} // namespace

FIBITMAP* load(const Platform::ReadOnlyFile& file, const JpegStreamWalk& walk, int flags,
               const JpegDecoder::Names& names, QString* reason)
{
    FIBITMAP* bitmap = JpegDecoder::load(file, walk, flags, names, reason);
    if (!bitmap)
        return nullptr;
    // A bitmap loaded without pixels has nothing to turn.
    if ((flags & JPEG_EXIFROTATE) && FreeImage_HasPixels(bitmap)) {
        bitmap = PictureMetadataTags::turnedUpright(bitmap, walk.orientation);
        if (!bitmap) {
            if (reason)
                *reason = QStringLiteral("there is not enough memory to turn %1's picture upright").arg(names.stream);
            return nullptr;
        }
    }
    // Comes after the turn, whose result replaces the bitmap pointer.
    giveMetadata(bitmap, file, walk);
    return bitmap;
}

} // namespace JpegPictureFile
} // namespace Vesk
