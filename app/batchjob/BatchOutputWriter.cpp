#include "BatchOutputWriter.h"

#include "algorithms/PictureFileWriter.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"

#include <QCoreApplication>

namespace Vesk {

bool writeOutputImage(CBaseObject* outputEntity, const BatchJobState& job, const QString& name,
                      const QString& sources, CLog* log)
{
    auto* entity = dynamic_cast<CImageEntity*>(outputEntity);
    if (!entity) {
        if (log)
            log->logMessage(QCoreApplication::translate("CBatchThread", "Can not find image entity %1!")
                                .arg(QStringLiteral("OutputImageEntity")),
                            LML_ERROR, 0);
        return false;
    }
    // Without a folder the path would point at the file system's root.
    if (job.outputFolder.isEmpty() || name.isEmpty())
        return false;
    const cv::Mat* picture = entity->getImage(0);
    if (!picture)
        return false;

    PictureFileRequest request;
    request.path = job.outputFolder + QLatin1Char('/') + name;
    // Exact case: ".JPG" is no format and fails.
    request.format = pictureFormatForPath(request.path, Qt::CaseSensitive);
    if (request.format == PictureFormat::Jpeg)
        request.flags = jpegQualityFlags(job.quality);
    if (request.format != PictureFormat::Bmp)
        request.profile = readProfileFile(profileFileName(job.colourSpace));
    request.metadataSources = sources;
    // As the save node: FreeImage writes EXIF into JPEG files only, and
    // libtiff complains about every tag it is handed for a TIFF file.
    request.metadata = MetadataCopy::ExifIntoJpegOnly;
    const PictureWriteOutcome outcome = writePictureFile(*picture, request);
    if (log)
        for (const QString& line : outcome.leftOutMessages(request.path))
            log->logMessage(line, LML_WARNING, 0);
    return outcome.written();
}

} // namespace Vesk
