// Feeds arbitrary files to the image loader's OpenEXR reader: the choice of
// channels, the display and data windows, and the strips that carry rows
// wider than the display window. OpenEXR itself parses the file (it is not
// instrumented here). Each input is written to a file of this process under
// $TMPDIR, as OpenEXR reads from files. A picture read must have a size
// within the cap and no reason; a refusal must say why.

#include "picturefiles/OpenExrPicture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// Small, so that a header may claim the largest picture and still be quick.
constexpr std::int64_t kMaximumPixels = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_openexr_picture-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("input.exr"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const Vesk::OpenExrPicture picture = Vesk::OpenExrReader::read(path, kMaximumPixels);
    if (picture.image.empty()) {
        if (picture.reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (!picture.reason.isEmpty() || picture.image.type() != CV_32FC3 ||
        std::int64_t(picture.image.rows) * picture.image.cols > kMaximumPixels)
        __builtin_trap();
    return 0;
}
