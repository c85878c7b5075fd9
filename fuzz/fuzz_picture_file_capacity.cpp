// Feeds arbitrary files to the check the image loader runs before FreeImage
// allocates a picture: whether the file can hold the picture its header
// claims (TIFF directories and strip tables, JPEG segments and scans, PNG
// chunks, GIF blocks and LZW codes, BMP headers and RLE8 data, Netpbm
// headers, JPEG 2000 boxes and tile-parts). The first byte chooses the
// format the check is told, the rest is the file, written to a file of this
// process under $TMPDIR (the check reads files). A refusal that counts bytes
// must count fewer held than needed.

#include "picturefiles/PictureFileCapacity.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int kFormats[] = {FIF_TIFF, FIF_JPEG, FIF_PNG, FIF_GIF, FIF_BMP, FIF_PPMRAW, FIF_PFM, FIF_J2K, FIF_JP2};
    if (size < 1)
        return 0;
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_picture_file_capacity-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("input"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const int format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const QString refusal = Vesk::PictureFileCapacity::shortfall(path, format);
    static const QRegularExpression counted(QStringLiteral("holds (\\d+) bytes, fewer than the (\\d+) bytes"));
    const QRegularExpressionMatch match = counted.match(refusal);
    if (match.hasMatch() && match.captured(1).toULongLong() >= match.captured(2).toULongLong())
        __builtin_trap();
    return 0;
}
