#include "picturefiles/ImageLibraryMessages.h"

#include "picturefiles/HiddenTiffTags.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QByteArray>
#include <QLatin1String>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Vesk {
namespace ImageLibraryMessages {

namespace {

std::atomic<Receiver> g_receiver{nullptr};

// The collector open on this thread (the innermost), or null.
thread_local Collector* t_collector = nullptr;

// A library that says something for every row it cannot read must not make
// a reason of unbounded length.
constexpr int kLongestMessage = 300;

void hook(FREE_IMAGE_FORMAT format, const char* message)
{
    if (t_collector)
        t_collector->hear(message);
    if (const Receiver receiver = g_receiver.load())
        receiver(format, message);
}

// libtiff's handlers before ours (its own, which print on the standard error
// stream): every message still reaches them.
std::atomic<TIFFErrorHandler> g_tiffError{nullptr};
std::atomic<TIFFErrorHandler> g_tiffWarning{nullptr};

// libtiff's message of `format` and its `arguments` (left for the handler
// that prints them), at most kLongestMessage bytes of it.
QByteArray formatted(const char* format, va_list arguments)
{
    char text[kLongestMessage + 1];
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    return QByteArray(text);
}

void hearTiff(const std::atomic<TIFFErrorHandler>& previous, const char* module, const char* format,
              va_list arguments)
{
    if (t_collector && t_collector->wantsUnderlying() && format) {
        // As libtiff prints it: the function that speaks, then the text.
        QString message = QString::fromLocal8Bit(formatted(format, arguments)).trimmed();
        if (module && *module)
            message = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module), message);
        t_collector->hearUnderlying(message);
    }
    if (const TIFFErrorHandler handler = previous.load())
        handler(module, format, arguments);
}

void tiffError(const char* module, const char* format, va_list arguments)
{
    hearTiff(g_tiffError, module, format, arguments);
}

// Whether a warning of libtiff is about an entry the loader hid from the
// library itself (HiddenTiffTags.h): nothing the file is to blame for.
bool aboutHiddenEntry(const char* format, va_list arguments)
{
    if (!format || std::strstr(format, "Unknown field with tag") == nullptr)
        return false;
    unsigned tag = 0;
    return std::sscanf(formatted(format, arguments).constData(), "Unknown field with tag %u", &tag) == 1
        && (tag == HiddenTiffTags::kIptc || tag == HiddenTiffTags::kIcc);
}

void tiffWarning(const char* module, const char* format, va_list arguments)
{
    if (aboutHiddenEntry(format, arguments))
        return;
    hearTiff(g_tiffWarning, module, format, arguments);
}

void installHook()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        FreeImage_SetOutputMessage(&hook);
        // libtiff hands back the handler it had; a message given meanwhile
        // only misses the standard error stream.
        g_tiffError.store(TIFFSetErrorHandler(&tiffError));
        g_tiffWarning.store(TIFFSetWarningHandler(&tiffWarning));
    });
}

} // namespace

void setReceiver(Receiver receiver)
{
    installHook();
    g_receiver.store(receiver);
}

void report(int format, const char* message)
{
    installHook();
    hook(static_cast<FREE_IMAGE_FORMAT>(format), message);
}

bool meansLostPixels(const QString& message)
{
    // libjpeg's warnings about data it did not find: the rows or blocks are
    // filled in and the picture comes back all the same (jerror.h: the file
    // ended, a marker came before the data did, a code that decodes to
    // nothing, a restart marker missing, a refinement scan with no scan
    // before it to refine or an AC scan before the DC one); FreeImage's TIFF
    // reader, which says this once however many strips libtiff failed to
    // read; and libtiff's CCITT fax decoders, which go on with the next row
    // after a code word they cannot decode (a 2D row is then decoded against
    // a wrong one), after a run of uncompressed data they do not read, and
    // fill the rest of a strip whose data ran out (tif_fax3.c).
    static const char* const kinds[] = {
        "Premature end of JPEG file",
        "premature end of data segment",
        "bad Huffman code",
        "bad arithmetic code",
        "instead of RST",
        "Inconsistent progression sequence",
        "Image may be incomplete",
        "Bad code word at line",
        "Uncompressed data (not supported) at line",
        "Premature EOF at line",
        "Buffer overrun detected",
    };
    for (const char* kind : kinds)
        if (message.contains(QLatin1String(kind), Qt::CaseInsensitive))
            return true;
    return false;
}

Collector::Collector()
    : m_outer(t_collector)
{
    installHook();
    t_collector = this;
}

Collector::~Collector()
{
    t_collector = m_outer;
}

void Collector::hearUnderlying(const QString& message)
{
    if (m_lostPixels.isEmpty() && meansLostPixels(message))
        m_lostPixels = message.left(kLongestMessage);
}

void Collector::hear(const char* message)
{
    if (!message)
        return;
    if (!m_first.isEmpty() && !m_lostPixels.isEmpty())
        return;
    const QString text = QString::fromLocal8Bit(message, int(strnlen(message, kLongestMessage))).trimmed();
    if (text.isEmpty())
        return;
    if (m_first.isEmpty())
        m_first = text;
    if (m_lostPixels.isEmpty() && meansLostPixels(text))
        m_lostPixels = text;
}

} // namespace ImageLibraryMessages
} // namespace Vesk
