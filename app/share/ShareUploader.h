#pragma once

#include "ShareEndpoint.h"
#include "ShareTransferLimits.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <atomic>

// The photo upload of the sharing service: one multipart POST through
// libcurl's easy interface. Errors follow one convention: a bool result with
// the service's reply, or a short error text, in the output text.
// uploadPhoto blocks its thread for the whole transfer; it keeps no state
// between calls, so several uploads may run in separate threads.
namespace ShareUploader {

// Passed to the progress callback. label is the text printed before the
// byte count; cancel, once set from any thread, aborts the transfer at the
// callback's next call (the window sets it when it closes).
struct Progress {
    const char* label = "upload";
    std::atomic<bool> cancel{false};
};

// The reply body as it arrives, raw bytes (NULs included), bounded so that a
// hostile server cannot fill the memory.
struct ReplyBuffer {
    QByteArray bytes;
    qint64 maxBytes = ShareTransferLimits().maxReplyBytes;
};

// libcurl write callback: appends size * count bytes to the ReplyBuffer
// behind buffer and returns that count. Returns 0, which makes libcurl fail
// the transfer, when the body would grow past its bound.
size_t writeReplyCallback(char* data, size_t size, size_t count, void* buffer);

// libcurl transfer-progress callback: prints "<label>:<bytes sent>" and a
// line feed to the standard output. Returns non-zero, which aborts the
// transfer, once the Progress behind progress has been cancelled.
int uploadProgressCallback(void* progress, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
    curl_off_t uploadNow);

// Posts the picture at photoPath (sent as "Photo.jpg", image/jpeg) with the
// client key and the given texts (UTF-8, empty ones sent too) to
// <base>/index.php/uploadphoto/<network> for serviceCode 4, 5 or 6.
// True when the transfer completed: output holds the reply body. False with
// output "The URL is empty" for another code (nothing sent), or "upload
// failed" for any transfer error, a refused base address, a reply over the
// bound or a cancelled upload. progressData may be nullptr.
[[nodiscard]] bool uploadPhoto(const ShareEndpoint& endpoint, int serviceCode, const QString& photoPath,
    const QByteArray& token, const QByteArray& description, const QByteArray& albumId, const QByteArray& albumName,
    const QByteArray& albumDescription, const QByteArray& title, const QByteArray& tags, const QByteArray& isPublic,
    const QByteArray& isFamily, const QByteArray& isFriend, QByteArray& output,
    curl_xferinfo_callback progress = uploadProgressCallback, Progress* progressData = nullptr,
    const ShareTransferLimits& limits = {});

} // namespace ShareUploader
