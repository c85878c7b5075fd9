// Feeds arbitrary files to the image loader as the importer calls it
// (decodeImageFile): FreeImage's readers of every format it recognises by
// content, behind the loader's own checks. The first byte chooses the file's
// name (the loader falls back on the name when the content says nothing, and
// the program takes files by any name when they are named at start) and
// whether a preview is decoded; the rest is the file, written to a file of
// this process under $TMPDIR. FreeImage and its libraries are not instrumented here: a
// fault shows as a crash, a sanitizer report on a libc call, or a timeout.

#include "PictureDecodeNames.h"
#include "picturefiles/ImageFileLoader.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_picture_file_decode";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static bool initialised = (FreeImage_Initialise(), true);
    (void)app;
    (void)initialised;
    if (size < 1)
        return 0;
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_picture_file_decode-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("input.") + QLatin1String(PictureDecodeNames::nameOf(data[0])));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    Vesk::ImageFileDecodeOptions options;
    options.preview = (data[0] & PictureDecodeNames::kPreview) != 0;
    options.loadFull = true;
    const Vesk::ImageFileDecodeResult result = Vesk::ImageFileLoader::decodeImageFile(path, options);
    // A picture comes back without a reason, a refusal may have one.
    if (!result.image.empty() && !result.fileError.isEmpty())
        __builtin_trap();
    return 0;
}
