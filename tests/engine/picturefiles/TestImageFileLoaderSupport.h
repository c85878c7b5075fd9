#pragma once

// Helpers of the image-file loader tests: pictures made with FreeImage, a
// scratch working directory (the loader reads "sRGB.icc" from the current
// directory), and a recorder of the import log.

#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageImportProgress.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace TestSupport {

using Bitmap = Vesk::FreeImageBitmap;

// FreeImage counts its initialisations, so every test may start and stop it.
struct FreeImageSession {
    FreeImageSession() { FreeImage_Initialise(); }
    ~FreeImageSession() { FreeImage_DeInitialise(); }
};

// FreeImage keeps the bottom row first; these helpers take y from the top.
template <typename T>
T* rowFromTop(FIBITMAP* bitmap, int y)
{
    return reinterpret_cast<T*>(FreeImage_GetScanLine(bitmap, FreeImage_GetHeight(bitmap) - 1 - y));
}

// A 24-bit picture; `colour(x, y)` gives red, green, blue.
inline Bitmap makeRgb8(int width, int height, const std::function<void(int, int, BYTE*, BYTE*, BYTE*)>& colour)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    for (int y = 0; y < height; ++y) {
        BYTE* row = rowFromTop<BYTE>(bitmap.get(), y);
        for (int x = 0; x < width; ++x)
            colour(x, y, &row[3 * x + FI_RGBA_RED], &row[3 * x + FI_RGBA_GREEN], &row[3 * x + FI_RGBA_BLUE]);
    }
    return bitmap;
}

inline Bitmap makeSolidRgb8(int width, int height, BYTE red, BYTE green, BYTE blue)
{
    return makeRgb8(width, height, [=](int, int, BYTE* r, BYTE* g, BYTE* b) {
        *r = red;
        *g = green;
        *b = blue;
    });
}

// A 48-bit picture; `colour(x, y)` fills the red-green-blue sample.
inline Bitmap makeRgb16(int width, int height, const std::function<void(int, int, FIRGB16&)>& colour)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGB16, width, height));
    for (int y = 0; y < height; ++y) {
        FIRGB16* row = rowFromTop<FIRGB16>(bitmap.get(), y);
        for (int x = 0; x < width; ++x)
            colour(x, y, row[x]);
    }
    return bitmap;
}

// A float RGB picture; `colour(x, y)` fills the red-green-blue sample.
inline Bitmap makeRgbF(int width, int height, const std::function<void(int, int, FIRGBF&)>& colour)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGBF, width, height));
    for (int y = 0; y < height; ++y) {
        FIRGBF* row = rowFromTop<FIRGBF>(bitmap.get(), y);
        for (int x = 0; x < width; ++x)
            colour(x, y, row[x]);
    }
    return bitmap;
}

inline bool save(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const QString& path, int flags = 0)
{
    const QByteArray name = QFile::encodeName(path);
    return FreeImage_Save(format, bitmap, name.constData(), flags) != FALSE;
}

// The bytes FreeImage writes for `bitmap` in `format`.
inline QByteArray encoded(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    if (FreeImage_SaveToMemory(format, bitmap, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(memory, &data, &size))
            bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    return bytes;
}

// A small picture with some texture, as a camera's would have.
inline Bitmap texturedPicture(int width, int height)
{
    return makeRgb8(width, height, [](int x, int y, BYTE* r, BYTE* g, BYTE* b) {
        *r = static_cast<BYTE>(x * 5 + y);
        *g = static_cast<BYTE>((x ^ y) * 7);
        *b = static_cast<BYTE>(y * 3 + (x & 7) * 20);
    });
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Copies the first `length` bytes of `from` into `to`.
inline bool truncateCopy(const QString& from, const QString& to, int length)
{
    return writeAll(to, readAll(from).left(length));
}

inline QString testData(const QString& name)
{
    return QStringLiteral(BRIVANE_TEST_DATA_DIR "/") + name;
}

// A scratch directory that is the current directory while the object lives.
class ScratchDirectory {
public:
    explicit ScratchDirectory(bool withSrgbProfile)
        : m_previous(QDir::currentPath())
    {
        if (withSrgbProfile) {
            QFile::copy(testData(QStringLiteral("icc/sRGB.icc")), path(QStringLiteral("sRGB.icc")));
            QFile::setPermissions(path(QStringLiteral("sRGB.icc")), QFile::ReadOwner | QFile::WriteOwner);
        }
        QDir::setCurrent(m_dir.path());
    }
    ~ScratchDirectory() { QDir::setCurrent(m_previous); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // For a death test's child, which ends with _Exit and so never runs the
    // destructor: the directory is removed now.
    void remove() { m_dir.remove(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The value of the bitmap's tag `key` of `model` as bytes, "(none)" when it
// has none.
inline QByteArray tagValue(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, const char* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(model, bitmap, key, &tag) || !tag)
        return QByteArray("(none)");
    return QByteArray(static_cast<const char*>(FreeImage_GetTagValue(tag)), int(FreeImage_GetTagLength(tag)));
}

struct LoggedMessage {
    QString text;
    int level;
    int channel;
};

// Records what reaches the import log while the object lives.
class ImportLogRecorder {
public:
    ImportLogRecorder()
    {
        Vesk::setImportLog(this, [this](const QString& text, int level, int channel) {
            m_messages.push_back({text, level, channel});
        });
    }
    ~ImportLogRecorder() { Vesk::clearImportLog(this); }

    const std::vector<LoggedMessage>& messages() const { return m_messages; }

    // The values logged on the progress channel, in order.
    std::vector<int> progress() const
    {
        std::vector<int> values;
        for (const LoggedMessage& m : m_messages)
            if (m.channel == 1)
                values.push_back(m.text.toInt());
        return values;
    }

    bool contains(const QString& text, int level, int channel) const
    {
        for (const LoggedMessage& m : m_messages)
            if (m.text == text && m.level == level && m.channel == channel)
                return true;
        return false;
    }

private:
    std::vector<LoggedMessage> m_messages;
};

} // namespace TestSupport
