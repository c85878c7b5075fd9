#pragma once

// The one writer of finished 8-bit pictures as JPEG, PNG, BMP or TIFF files,
// for the save node, the program's direct save, the batch and sharing. A
// request names the target and the format with FreeImage's save flags, the
// bits a channel, a colour conversion between two ICC profiles, the profile
// the file carries, the file whose metadata the picture takes and the
// permissions of the saved file.
//
// The picture goes to a temporary file beside the target that replaces it
// only once complete (Platform::TemporaryTargetFile): a failed write leaves
// an earlier file as it was, and a killed save leaves nothing behind.
// FreeImage writes through I/O functions of ours, so that every failed
// write (a full disk) is seen, whatever FreeImage's format plug-in makes of
// it: the save then fails with the system's text for the cause.
//
// Profile files ("sRGB.icc", "AdobeRGB.icc", "Prophoto.icc") are read from
// the current folder, the program's own. No state: callable from any thread
// for different targets. The pixels are filled in parallel (OpenMP).

#include "core/VeskExport.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <opencv2/core.hpp>

struct FIBITMAP;

namespace Vesk {

enum class PictureFormat { Unknown, Jpeg, Bmp, Png, Tiff };

// The format a path's ending names: ".jpg"/".jpeg", ".bmp", ".png",
// ".tif"/".tiff"; Unknown for any other ending.
VESK_EXPORT PictureFormat pictureFormatForPath(const QString& path, Qt::CaseSensitivity endingCase);

// FreeImage's JPEG flags for a quality: 0 low, 1 middle, 2 high; any other
// number gives the library's default.
VESK_EXPORT int jpegQualityFlags(int quality);

// The profile file of a colour space: 1 "AdobeRGB.icc", 2 "Prophoto.icc",
// any other "sRGB.icc".
VESK_EXPORT QString profileFileName(int colourSpace);

// The bytes of a profile file of the current folder; empty when it is
// missing, unreadable or no regular file (a named pipe).
VESK_EXPORT QByteArray readProfileFile(const QString& name);

// Which metadata of the source file the picture takes.
enum class MetadataCopy {
    // Every model (FreeImage's whole clone, the resolution with it).
    Everything,
    // Everything into a JPEG file; into the others every model but EXIF,
    // which they take no EXIF from FreeImage (libtiff only complains about
    // each tag), and TIFF no IPTC either: FreeImage's TIFF writer stores
    // only the first quarter of the block, cutting its datasets short, and
    // its reader reads four times the block, past its end.
    ExifIntoJpegOnly,
};

struct PictureFileRequest {
    QString path;
    PictureFormat format = PictureFormat::Unknown;
    int flags = 0; // FreeImage's save flags for the format
    // 16 bits a channel (257 x v) for TIFF and PNG; JPEG and BMP files hold
    // 8 whatever is asked.
    bool sixteenBit = false;

    // The pixels are converted from the profile `convertFrom` to
    // `convertTo` (both the profiles' bytes) with `intent`; they stay as
    // they are when either is empty or a profile does not open.
    QByteArray convertFrom;
    QByteArray convertTo;
    int intent = 0; // perceptual
    // The profile the file carries; empty: none.
    QByteArray profile;
    // The profile is attached only when the pixels were converted: a
    // picture whose colours stayed as they were must not claim it.
    bool profileOnlyWhenConverted = false;

    // One source path, or several joined by ";" (the second one then gives
    // the metadata); empty: no metadata. The EXIF orientation of a JPEG,
    // WebP or camera raw source is set back to 1: the pixels are already
    // upright (the loader turns them by it).
    // The IPTC block of a JPEG or TIFF source is read by us (FreeImage's
    // TIFF reader reads past it, its JPEG reader keeps only part of it),
    // and a JPEG file gets it as the source had it: its character set,
    // record versions and datasets in their order (Iptc::jpegSegment). A
    // TIFF source's block also comes as FreeImage's tags, as a JPEG
    // source's (IptcMetadata.h).
    // A source that does not load gives none. Whatever metadata the picture
    // carries then gives its size and no thumbnail (SavedPictureMetadata.h).
    // A JPEG file gets the picture's raw EXIF block ("ExifRaw") whole in one
    // APP1 segment, where FreeImage's JPEG writer put it (after the XMP
    // segment), written by us: that writer cuts a block of more than 65504
    // bytes over two segments, which readers take for a broken block. A
    // block that no segment holds whole (more than 65533 bytes, or without
    // the "Exif\0\0" signature) is left out, and so is one whose IFDs, or
    // the values their entries point to, do not all lie in it (the first
    // segment of a block its writer split over two, read alone; ExifWalk.h:
    // Exif::firstOutside). A block kept goes in byte for byte as the
    // picture holds it. What is left out of the IPTC
    // block or the EXIF block is named in the outcome (metadataLeftOut).
    QString metadataSources;
    MetadataCopy metadata = MetadataCopy::Everything;
    // Without metadata sources: the IPTC block a JPEG file gets as it is
    // (Iptc::jpegSegment), for a picture that brings its own metadata from
    // a JPEG file it was read from, whose block FreeImage's tags hold only
    // in part. Empty: FreeImage's tags, if any.
    QByteArray iptcBlock;

    // The permissions of the saved file; none asked: a saved document's (a
    // replaced file keeps its own, a new one follows the umask).
    std::optional<QFileDevice::Permissions> permissions;

    // Called with the complete temporary file just before it replaces the
    // target; false makes the write fail there. For tests of the last step.
    std::function<bool(const QString& temporaryPath)> beforeReplace;
};

enum class PictureWriteResult {
    Written,
    UnusablePicture, // not an 8-bit picture with three channels
    NoFormat,        // the request names no format
    OutOfMemory,
    NoTemporaryFile, // nothing can be created beside the target
    NotWritten,      // the encoding, the write or the replacement failed
};

struct PictureWriteOutcome {
    PictureWriteResult result = PictureWriteResult::NotWritten;
    bool converted = false; // the colour conversion was applied
    // The system's text for a failed file step (NoTemporaryFile, a failed
    // write, a refused replacement); empty otherwise.
    QString error;
    // What of the metadata the file was to carry it does not carry, and
    // why, each named to follow "saved without" ("the EXIF block of 70000
    // bytes, more than ..."); the picture is written all the same. For the
    // caller's log: the save says nothing of it itself.
    QStringList metadataLeftOut;
    bool written() const { return result == PictureWriteResult::Written; }
    // ": " and the error, to follow a failure message; empty without one.
    QString cause() const { return error.isEmpty() ? QString() : QStringLiteral(": ") + error; }
    // A line for the log of each of metadataLeftOut, naming the file at
    // `path`.
    QStringList leftOutMessages(const QString& path) const
    {
        QStringList lines;
        for (const QString& what : metadataLeftOut)
            lines << QStringLiteral("%1 was saved without %2").arg(path, what);
        return lines;
    }
};

// Tests: the room of the engine's temporary files, as on a nearly full
// disk: a write past `bytes` bytes of one fails with `error` (the one that
// reaches it is cut short); a negative `bytes` lifts it.
VESK_EXPORT void setTemporaryFileRoomForTests(qint64 bytes, int error);
// Tests: a non-zero errno makes every sync of the engine's temporary files
// fail with it; 0 lets them through.
VESK_EXPORT void setTemporaryFileSyncFailureForTests(int error);

// Writes `picture` (8-bit, 3 channels, B G R, rows top-down).
VESK_EXPORT PictureWriteOutcome writePictureFile(const cv::Mat& picture, const PictureFileRequest& request);

// Writes a FreeImage bitmap (not taken over). A 24-bit one is converted in
// place; other kinds keep their pixels. Its own profile is replaced by the
// request's one (or none), its own metadata fitted to its size (its raw
// EXIF block goes into a JPEG file as said above, and stays on the bitmap);
// the request's bits a channel do not apply.
VESK_EXPORT PictureWriteOutcome writePictureFile(FIBITMAP* bitmap, const PictureFileRequest& request);

} // namespace Vesk
