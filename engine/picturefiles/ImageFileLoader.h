#pragma once

// Reading one picture file into an engine image: the decoding half of the
// image importer.
//
// Every image made here is a cv::Mat with 3 channels in blue-green-red order,
// 8-bit, 16-bit or 32-bit float samples, top row first. Ordinary files go
// through FreeImage; embedded ICC profiles are converted to sRGB through
// Little CMS with the profile "sRGB.icc" of the current directory; float
// files stay float, or are tone-mapped to 8 bits for previews; camera raw
// files go through the raw decoder (raw/RawDecoder.h), except Sony SRF files,
// which FreeImage develops linearly and which are sRGB-encoded here. OpenEXR
// files are read by OpenEXR itself at their display window's size, Radiance
// files have their header checked and their pixels turned upright before and
// after FreeImage decodes them (FloatPictureFiles.h).
//
// One decode opens the file's name once (ReadOnlyFile.h): its type, every
// check it passes and the decoder read that one open file, so a file put in
// the name's place meanwhile (renamed over it, or a named pipe) is never
// what a decoder reads. The entries that take a path open it for
// themselves; those that take the open file read only it.
//
// Errors: an empty image means the file could not be read; messages go to the
// process-wide import log (ImageImportProgress.h). Nothing here throws: a
// failure inside a decoder gives an empty image. A path that leads to no
// regular file (a folder, a named pipe, a device, a socket) is never opened
// by a decoder: it reads as an unknown format. decodeImageFile says why a
// file is refused: a path that cannot be opened (a folder, a pipe, device or
// socket, a file the user may not read, none there), an empty file, content
// that is no picture format the program reads (a text file named as a
// picture) and that its name's format does not read either. An
// OpenEXR or Radiance file that cannot be read comes with its format's
// reason, and so does a camera raw file that the raw decoder refuses (one it
// does not take for camera raw, also when only the file's name says camera
// raw; a frame too large or data that cannot fill it, also where LibRaw
// would develop it: previews, SRF files (CameraRawFile.h); data that ends
// early or is damaged), and a file of any other format that is a picture of
// its kind but too large, too small to hold the picture its header claims
// (PictureFileCapacity.h, refused before its picture is allocated), damaged
// or cut short (loadBitmap): a picture the library filled in where the file
// ran out is refused, never passed on.
//
// Thread use: any thread, as long as FreeImage is initialised. Decoding a
// camera raw file at full quality uses the process-wide raw development
// record, so such decodes must run one at a time (the importer's import lock).

#include "core/VeskExport.h"

#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

struct ImageFileDecodeOptions {
    bool preview = false;    // fast, small decode for thumbnails; no progress
    int intent = 0;          // Little CMS rendering intent of ICC conversions
    bool loadFull = false;   // never shrink to the screen size
    bool multiFile = false;  // part of an import of several files
    int screenWidth = 0;     // the screen box that large pictures shrink to;
    int screenHeight = 0;    // 0 or less means no shrinking
    // False for decodes that run beside others: a camera raw file met there
    // (at full quality) is refused instead of developed, as the process has
    // one raw development at a time.
    bool developRaw = true;
};

struct ImageFileDecodeResult {
    cv::Mat image;           // empty when the file could not be decoded
    // A failure message that names this file ("Can not load image:<path>"),
    // for the failures that have one: raw development and a decoder
    // exception without a reason; with one ("Can not load image:<path>: <the
    // reason>"), a path that cannot be opened ("Is a folder, not a file",
    // "Not a regular file", the system's words such as "Permission
    // denied"), an empty file ("The file is empty"), content of no format
    // the program reads ("Not a picture format the program reads"), OpenEXR
    // and Radiance files, camera raw files the raw decoder refuses and the
    // pictures loadBitmap refuses with a reason. Empty for an empty path,
    // which names no file.
    QString fileError;
};

namespace ImageFileLoader {

// The FreeImage format of the file judged by its content alone (a
// FREE_IMAGE_FORMAT value; -1 when unknown or unreadable).
VESK_EXPORT int contentType(const QString& path);
int contentType(const Platform::ReadOnlyFile& file);

// Whether a JPEG file holds its end-of-image marker: a file cut short makes
// the JPEG library invent the missing rows in grey and only warn, which would
// pass a damaged picture on as a good one. Walks the marker segments and the
// entropy-coded data of every scan up to the end marker; false when the file
// cannot be read.
VESK_EXPORT bool jpegIsComplete(const QString& path);
bool jpegIsComplete(const Platform::ReadOnlyFile& file);

// Why pictures of FreeImage's format `format` (a FREE_IMAGE_FORMAT value) are
// not read, in words; empty for the formats that are. The library's readers
// of these crash, hang or fill gigabytes on damaged files, and no check of
// a file short of decoding it the way the reader does could keep them from
// it. The program offers none of these formats in its dialogs.
VESK_EXPORT QString formatRefusal(int format);

// Loads the file through FreeImage: the format by content, else by name.
// Preview loads ask JPEG for fast decoding, camera raw files for their
// embedded preview and PhotoCD for its smallest size; JPEG is always turned
// by its EXIF orientation. A JPEG or PNG bitmap carries the file's ICC profile
// even where FreeImage loses it (FileIccProfile.h). Null when the format is
// unknown or unreadable or the load fails, and for an OpenEXR file whose data
// window is not inside its display window (FreeImage's plug-in would write
// outside its bitmap). The caller releases the bitmap with FreeImage_Unload.
VESK_EXPORT FIBITMAP* loadBitmap(const QString& path, bool preview);

// As loadBitmap, and when it gives nothing, `reason` says why: a format
// that is not read (formatRefusal); a picture larger than the loader reads
// (PictureSizeLimit.h), judged from the file's header before its pixels
// are decoded (PictureFileHeader.h); a file too
// small to hold the picture its header claims (PictureFileCapacity.h),
// refused before the library allocates that picture; a JPEG file
// without its end; the library's own words when it could not decode the
// picture, or when it filled in pixels that the file did not hold (a file
// cut short, damaged compressed data: ImageLibraryMessages.h), or "the
// picture data could not be decoded" when it said nothing. Empty when the
// format is unknown or unreadable, or the content is not of the format that
// only the file's name gave.
VESK_EXPORT FIBITMAP* loadBitmap(const QString& path, bool preview, QString& reason);
// The same for a file opened already whose content the library has judged
// to be of `content` (contentType of the same open file).
FIBITMAP* loadBitmap(const Platform::ReadOnlyFile& file, int content, bool preview, QString& reason);

// The bitmap as an image: 16-bit grey and previews become 8 bits, 48- and
// 64-bit colour 16 bits, the rest is converted to 24 bits. An embedded ICC
// profile is converted to sRGB with `intent` when "sRGB.icc" can be read from
// the current directory. Empty when the bitmap cannot be brought to 24 bits
// (floats must be tone-mapped first); that is logged as an error. The bitmap
// stays the caller's.
VESK_EXPORT cv::Mat convertBitmapToImage(FIBITMAP* bitmap, int intent, bool preview);

// A float RGB or RGBA bitmap as a 32-bit float BGR image (alpha dropped).
// Empty for any other kind of bitmap.
VESK_EXPORT cv::Mat floatBitmapToImage(FIBITMAP* bitmap);

// A float bitmap tone-mapped for display (Drago, gamma 2.2, exposure 0, with
// the statistics of its finite pixels: FloatBitmaps.h) and converted as by
// convertBitmapToImage: an 8-bit image, or empty.
VESK_EXPORT cv::Mat toneMapFloatBitmap(FIBITMAP* bitmap, int intent);

// A linear 16-bit RGB bitmap as a 16-bit BGR image encoded with the sRGB
// curve (srgbEncode16), reporting progress 30, 50, 70 and 80 on the way.
// Other bitmaps are first brought to 16-bit RGB; empty when that fails.
VESK_EXPORT cv::Mat linearBitmapToSrgb(FIBITMAP* bitmap);

// One linear 16-bit sample encoded with the sRGB curve (x = v / 65536; linear
// segment up to 0.00304), truncated back to 16 bits.
VESK_EXPORT std::uint16_t srgbEncode16(std::uint16_t value);

// The size a picture shrinks to for the screen box: divided by the largest
// whole factor that keeps it at least as large as the box in its tighter
// direction. Unchanged when it is already smaller than the box in either
// direction, or when the box has no positive size.
VESK_EXPORT cv::Size screenShrinkSize(cv::Size size, int screenWidth, int screenHeight);

// Replaces `image` by a bilinear resize to screenShrinkSize, when that differs.
VESK_EXPORT void applyScreenRule(cv::Mat& image, int screenWidth, int screenHeight);

// The reduction factor (at least 1) at which the raw decoder develops a
// picture of width x height for the screen box; 1 with `loadFull`, for a
// picture smaller than the box, or for a box without positive size.
VESK_EXPORT int rawShrinkFactor(int width, int height, int screenWidth, int screenHeight, bool loadFull);

// The size that fits a picture into target width x target height keeping its
// proportions (it may grow); at least 1 x 1. Unchanged unless both target
// sides are positive.
VESK_EXPORT cv::Size targetFitSize(cv::Size size, int targetWidth, int targetHeight);

// Develops a camera raw file: records a new development with the demosaic
// method `method` and runs the decoder. On success (1) writes the developed
// size and leaves the development for convertRawToImage; otherwise ends the
// development and returns 0, with the decoder's reason in `failure` (when
// given) where it has one in words.
VESK_EXPORT int loadRaw(const QString& path, const QString& method, int& width, int& height,
                        QString* failure = nullptr);
int loadRaw(const Platform::ReadOnlyFile& file, const QString& method, int& width, int& height,
            QString* failure = nullptr);

// Decodes one file as the importer does; see ImageFileDecodeResult. Outside
// preview mode this reports progress through the import log.
VESK_EXPORT ImageFileDecodeResult decodeImageFile(const QString& path, const ImageFileDecodeOptions& options);
// The same for a file opened already, its type judged from it alone (an
// earlier look at the file decides nothing here).
ImageFileDecodeResult decodeImageFile(const Platform::ReadOnlyFile& file, const ImageFileDecodeOptions& options);

} // namespace ImageFileLoader

} // namespace Vesk
