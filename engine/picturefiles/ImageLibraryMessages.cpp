#include "picturefiles/ImageLibraryMessages.h"

#include <FreeImage.h>

#include <QLatin1String>

#include <atomic>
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

void installHook()
{
    static std::once_flag installed;
    std::call_once(installed, [] { FreeImage_SetOutputMessage(&hook); });
}

} // namespace

void setReceiver(Receiver receiver)
{
    installHook();
    g_receiver.store(receiver);
}

bool meansLostPixels(const QString& message)
{
    // libjpeg's warnings about data it did not find: the rows or blocks are
    // filled in and the picture comes back all the same (jerror.h: the file
    // ended, a marker came before the data did, a code that decodes to
    // nothing, a restart marker missing); and FreeImage's TIFF reader, which
    // says this once however many strips libtiff failed to read.
    static const char* const kinds[] = {
        "Premature end of JPEG file",
        "premature end of data segment",
        "bad Huffman code",
        "bad arithmetic code",
        "instead of RST",
        "Image may be incomplete",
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
