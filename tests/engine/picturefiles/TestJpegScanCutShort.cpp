// A JPEG file cut short while the loader looks for its end marker (a copy or
// a sync still writing it): the walk ends with "not complete", never with
// the signal that ends the program when it touches a page past a mapped
// file's new end (SIGBUS).
//
// The test program stands in front of the C library's memchr (it exports its
// own, so the engine's call lands here first): when armed, the first search
// for a 0xFF byte, which the walk makes once it has opened the file and taken
// its size, cuts the file down, and then passes the call on.

#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

using namespace TestSupport;

namespace {
// The file the first search for 0xFF cuts down, when set; only the test's
// own thread arms it.
QByteArray g_cutPath;
off_t g_cutTo = 0;
} // namespace

// Defined under the C library's name; declared under another, so that it
// meets none of the C++ declarations of memchr.
extern "C" __attribute__((visibility("default"))) void* cutOnFirstSearch(const void* bytes, int c, size_t count)
    __asm__("memchr");

void* cutOnFirstSearch(const void* bytes, int c, size_t count)
{
    if ((c & 0xFF) == 0xFF && !g_cutPath.isEmpty()) {
        const QByteArray path = g_cutPath;
        g_cutPath.clear();
        if (::truncate(path.constData(), g_cutTo) != 0)
            std::_Exit(2);
    }
    using Find = void* (*)(const void*, int, size_t);
    static const auto real = reinterpret_cast<Find>(dlsym(RTLD_NEXT, "memchr"));
    return real(bytes, c, count);
}

namespace {

TEST(JpegScanCutShort, WhileItIsReadIsIncompleteAndNoSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString path = dir.path(QStringLiteral("being_copied.jpg"));
    const QByteArray photo = readAll(testData(QStringLiteral("kde_FallenLeaf_2560x1600.jpg")));
    ASSERT_GT(photo.size(), 256 * 1024);
    ASSERT_TRUE(writeAll(path, photo));
    // Whole, the file is complete.
    ASSERT_TRUE(Vesk::ImageFileLoader::jpegIsComplete(path));

    // Cut to its first few hundred bytes: everything the walk goes on to
    // read lies past the new end.
    EXPECT_EXIT(
        {
            g_cutPath = QFile::encodeName(path);
            g_cutTo = 600;
            const bool complete = Vesk::ImageFileLoader::jpegIsComplete(path);
            dir.remove();
            std::_Exit(complete ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
