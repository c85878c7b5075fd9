// A PNG file cut short while the loader reads its ICC profile (a copy or a
// sync still writing it): the read ends without a profile, never with the
// signal that ends the program when it touches a page past a mapped file's
// new end (SIGBUS).
//
// The test program stands in front of libpng's png_read_info (it exports its
// own, so the engine's call lands here first): when armed, it cuts the file
// down after the reader has opened it and taken its size, before libpng
// reads the chunks, and then passes the call on.

#include "TestImageFileLoaderSupport.h"

#include "PictureClaims.h"

#include "picturefiles/FileIccProfile.h"

#include <QtEndian>

#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

using namespace TestSupport;

namespace {
QByteArray g_cutPath; // the file png_read_info cuts down once, when set
off_t g_cutTo = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) void png_read_info(png_structrp png, png_inforp info)
{
    if (!g_cutPath.isEmpty()) {
        if (::truncate(g_cutPath.constData(), g_cutTo) != 0)
            std::_Exit(2);
        g_cutPath.clear();
    }
    using Read = void (*)(png_structrp, png_inforp);
    static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "png_read_info"));
    real(png, info);
}

namespace {

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

using PictureClaims::pngChunk;
using PictureClaims::zlibStream;

// An 8 x 8 RGB PNG with an sRGB profile in its iCCP chunk, after a private
// chunk of 64 KB (as editors store their own data): reading up to the
// profile crosses many pages of the file.
QByteArray pngWithProfileFarIn()
{
    const QByteArray profile = readAll(testData(QStringLiteral("icc/sRGB.icc")));
    const QByteArray header = be32(8) + be32(8) + QByteArray("\x08\x02\0\0\0", 5);
    const QByteArray rows = QByteArray(8 * (1 + 8 * 3), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("prVt", QByteArray(65536, 'x'))
        + pngChunk("iCCP", QByteArray("sRGB\0\0", 6) + zlibStream(profile)) + pngChunk("IDAT", zlibStream(rows))
        + pngChunk("IEND", QByteArray());
}

TEST(PngProfileCutShort, WhileItIsReadGivesNoProfileAndNoSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString path = dir.path(QStringLiteral("being_copied.png"));
    ASSERT_TRUE(writeAll(path, pngWithProfileFarIn()));
    // Whole, the file gives its profile.
    ASSERT_FALSE(Vesk::FileIccProfile::pngProfile(path).isEmpty());

    // Cut inside the private chunk: the chunks before the profile are gone.
    EXPECT_EXIT(
        {
            g_cutPath = QFile::encodeName(path);
            g_cutTo = 100;
            const QByteArray profile = Vesk::FileIccProfile::pngProfile(path);
            dir.remove();
            std::_Exit(profile.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
