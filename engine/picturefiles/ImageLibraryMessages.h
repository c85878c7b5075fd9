#pragma once

// What the image-file library (FreeImage) says while one picture is read.
//
// FreeImage has one message hook for the whole process, and its plug-ins
// report through it on the thread that decodes: a libjpeg warning ("Premature
// end of JPEG file") about rows it filled in grey, FreeImage's own note that
// a TIFF "may be incomplete", the reason a PNG load returned nothing. This
// file owns that hook. Each message goes to the collector the calling thread
// has open, if any, and then on to the receiver the engine set (the engine
// log, CBase.cpp). A collector lives for one load, on the stack of the thread
// that decodes, so decodes on several threads at once each hear only their
// own file; it works whether or not an engine instance set a receiver.
//
// Nothing else in the process may call FreeImage_SetOutputMessage: it would
// take the hook away from the collectors.
//
// libtiff, which FreeImage reads TIFF files with, does not speak through
// that hook: its errors and warnings go to handlers of its own, for the whole
// process, which print them on the standard error stream. Its CCITT fax
// decoders only warn of code words they cannot decode and carry on with the
// next row, so a fax-coded TIFF of junk comes back as a picture of noise
// without a word from FreeImage. This file also owns libtiff's handlers: what
// libtiff says reaches the collector of the thread that decodes, where it can
// show lost pixels, and is then printed as before.
//
// Thread use: any thread. The receiver is swapped atomically; a collector
// belongs to the thread that opened it.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {
namespace ImageLibraryMessages {

// A FREE_IMAGE_FORMAT (-1 when the message is not about one format) and the
// library's text.
using Receiver = void (*)(int format, const char* message);

// Sends every message of the library on to `receiver` (null: to nobody but
// the collectors), and installs the hook if that has not been done.
VESK_EXPORT void setReceiver(Receiver receiver);

// Passes on a message of a library the loader drives itself (libjpeg
// through JpegDecoder.h, LibRaw) as the hook passes FreeImage's: to the
// collector open on this thread, then to the receiver, as about `format`.
VESK_EXPORT void report(int format, const char* message);

// Whether a message the library gave with a picture says that pixels of that
// picture were not read from the file but made up (filled in grey or black,
// or decoded from junk): the file ended early or its compressed data is
// damaged. Warnings that undamaged camera files raise ("Corrupt JPEG data: 4
// extraneous bytes before marker 0xd9", an unknown JFIF revision, a TIFF tag
// libtiff does not know) say nothing of the kind, nor do libtiff's warnings
// about a fax row a little longer or shorter than the picture, which sloppy
// fax encoders write.
VESK_EXPORT bool meansLostPixels(const QString& message);

// Records what the library says on this thread while it lives. Collectors
// may nest; the innermost one hears the messages.
class VESK_EXPORT Collector {
public:
    Collector();
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // The first message heard (trimmed), empty when there was none.
    const QString& firstMessage() const { return m_first; }
    // The first message that meansLostPixels, empty when there was none.
    const QString& lostPixels() const { return m_lostPixels; }

    // Called by the hook.
    void hear(const char* message);
    // Called by libtiff's handlers: weighed for lost pixels only, never the
    // first message (libtiff speaks of tags FreeImage asks for and does not
    // find, which say nothing of why a load failed).
    void hearUnderlying(const QString& message);
    // Whether a message from libtiff would still be weighed.
    bool wantsUnderlying() const { return m_lostPixels.isEmpty(); }

private:
    QString m_first;
    QString m_lostPixels;
    Collector* m_outer;
};

} // namespace ImageLibraryMessages
} // namespace Vesk
