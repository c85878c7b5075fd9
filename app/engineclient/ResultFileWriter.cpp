#include "ResultFileWriter.h"

#include "algorithms/PictureFileWriter.h"

namespace Vesk {

bool ResultFileWriter::write(const cv::Mat& image, const QString& path, int colourSpace, int quality, bool sixteenBit,
                             QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    PictureFileRequest request;
    request.path = path;
    // Endings in any letter case: a camera's ".JPG" is a JPEG file.
    request.format = pictureFormatForPath(path, Qt::CaseInsensitive);
    if (request.format == PictureFormat::Jpeg)
        request.flags = jpegQualityFlags(quality);
    // JPEG and BMP files hold 8 bits a channel: asking for 16 must not make
    // the save fail.
    request.sixteenBit = sixteenBit;
    const QString profile = profileFileName(colourSpace);
    if (request.format == PictureFormat::Bmp) {
        // A BMP file carries no profile: its pixels become sRGB.
        if (profile != QLatin1String("sRGB.icc")) {
            request.convertFrom = readProfileFile(profile);
            request.convertTo = readProfileFile(QStringLiteral("sRGB.icc"));
        }
    } else {
        request.profile = readProfileFile(profile);
    }

    const PictureWriteOutcome outcome = writePictureFile(image, request);
    switch (outcome.result) {
    case PictureWriteResult::Written: return true;
    case PictureWriteResult::UnusablePicture:
        return fail(QStringLiteral("Can not save %1: the result is not an 8-bit picture with three channels").arg(path));
    case PictureWriteResult::NoFormat:
        return fail(QStringLiteral("Can not save %1: no picture format has that ending").arg(path));
    case PictureWriteResult::OutOfMemory: return fail(QStringLiteral("Can not save %1: out of memory").arg(path));
    case PictureWriteResult::NoTemporaryFile:
        return fail(QStringLiteral("Can not create a file beside %1").arg(path) + outcome.cause());
    case PictureWriteResult::NotWritten: break;
    }
    return fail(QStringLiteral("Can not write the picture file %1").arg(path) + outcome.cause());
}

} // namespace Vesk
