/*
 * Carries out one photo upload: it checks the service code and the base address, builds a
 * multipart form, sets the options and runs libcurl in the calling thread. Reply bytes gather in a
 * ReplyBuffer through writeReplyCallback and reach the caller's output only after a completed
 * transfer. uploadProgressCallback reports the bytes sent and carries a cancel back into libcurl.
 * What uploads share is libcurl's global set-up, which has to come before the first handle.
 */
#include "ShareUploader.h"

#include "ShareServiceCode.h"
#include "ShareTrace.h"

#include <QFile>

#include <cstdio>
#include <memory>
#include <mutex>

namespace ShareUploader {
namespace {

const char* const UrlEmptyText = "The URL is empty";
const char* const UploadFailedText = "upload failed";

// unique_ptr calls its deleter only for a non-null pointer, so each early return in uploadPhoto
// frees just what was created.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct HeaderDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseCurlOnce()
{
    static std::once_flag once;
    // A second thread arriving during the set-up waits here until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool addTextPart(curl_mime* mime, const char* name, const QByteArray& value)
{
    // curl_mime_data copies the value, so a temporary may be passed. The explicit size keeps NUL
    // bytes and lets an empty value through as an empty part.
    curl_mimepart* part = curl_mime_addpart(mime);
    return part && curl_mime_name(part, name) == CURLE_OK
        && curl_mime_data(part, value.constData(), size_t(value.size())) == CURLE_OK;
}

bool addPicturePart(curl_mime* mime, const QString& photoPath)
{
    // The order matters: curl_mime_filedata also sets the part's file name from the local path,
    // and the later curl_mime_filename replaces it. Swapped, the user's own file name would be
    // sent.
    curl_mimepart* part = curl_mime_addpart(mime);
    return part && curl_mime_name(part, "Pic") == CURLE_OK
        && curl_mime_filedata(part, QFile::encodeName(photoPath).constData()) == CURLE_OK
        && curl_mime_filename(part, "Photo.jpg") == CURLE_OK && curl_mime_type(part, "image/jpeg") == CURLE_OK;
}

} // namespace

size_t writeReplyCallback(char* data, size_t size, size_t count, void* buffer)
{
    auto* reply = static_cast<ReplyBuffer*>(buffer);
    const size_t bytes = size * count;
    // Compares with the room left and takes a chunk whole or not at all. With a bound of 4194304
    // and 4190000 bytes stored, 4304 more bytes fit and 4305 are refused.
    if (qint64(bytes) > reply->maxBytes - reply->bytes.size())
        return 0;
    reply->bytes.append(data, int(bytes));
    return bytes;
}

int uploadProgressCallback(void* progress, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadNow)
{
    auto* state = static_cast<Progress*>(progress);
    // The count is printed as a floating-point number: 1500 bytes give "upload:1500.000000".
    // Without a Progress the label falls back to "upload" and nothing can cancel.
    std::printf("%s:%f\n", state ? state->label : "upload", double(uploadNow));
    return (state && state->cancel.load()) ? 1 : 0;
}

bool uploadPhoto(const ShareEndpoint& endpoint, int serviceCode, const QString& photoPath, const QByteArray& token,
    const QByteArray& description, const QByteArray& albumId, const QByteArray& albumName,
    const QByteArray& albumDescription, const QByteArray& title, const QByteArray& tags, const QByteArray& isPublic,
    const QByteArray& isFamily, const QByteArray& isFriend, QByteArray& output, curl_xferinfo_callback progress,
    Progress* progressData, const ShareTransferLimits& limits)
{
    ReplyBuffer reply;
    reply.maxBytes = limits.maxReplyBytes;
    output.clear();

    // Tested before the address, so an unknown code gives "The URL is empty" even when the
    // endpoint is unusable too.
    const char* word = sharePathWordForCode(serviceCode);
    if (!word) {
        output = UrlEmptyText;
        return false;
    }
    // The key and the token may only travel over https (or stay on this
    // machine): a plain-http or malformed base address sends nothing.
    if (!endpoint.isUsable()) {
        output = UploadFailedText;
        return false;
    }
    const QByteArray url = (endpoint.baseUrl() + QStringLiteral("/index.php/uploadphoto/") + QLatin1String(word)).toUtf8();

    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        output = UploadFailedText;
        return false;
    }
    CURL* handle = easy.get();
    std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(handle));
    std::unique_ptr<curl_slist, HeaderDeleter> headers(curl_slist_append(nullptr, "Content-Type: multipart/form-data"));

    // The chain stops at the first failure. form and headers are tested first, so no part is added
    // to a null form.
    const bool formBuilt = form && headers
        && addTextPart(form.get(), "AuthKey", endpoint.authKey().toUtf8())
        && addTextPart(form.get(), "AccessToken", token) && addTextPart(form.get(), "Description", description)
        && addPicturePart(form.get(), photoPath) && addTextPart(form.get(), "AlbumID", albumId)
        && addTextPart(form.get(), "AlbumName", albumName) && addTextPart(form.get(), "AlbumDes", albumDescription)
        && addTextPart(form.get(), "Title", title) && addTextPart(form.get(), "Tags", tags)
        && addTextPart(form.get(), "IsPublic", isPublic) && addTextPart(form.get(), "IsFamily", isFamily)
        && addTextPart(form.get(), "IsFriend", isFriend);
    if (!formBuilt) {
        output = UploadFailedText;
        return false;
    }

    // Stands in when the caller passes no Progress, so a caller's own callback also gets a valid
    // pointer.
    Progress defaultProgress;
    void* progressTarget = progressData ? static_cast<void*>(progressData) : static_cast<void*>(&defaultProgress);

    CURLcode code = CURLE_OK;
    // Keeps the first error and skips the options after it. curl_easy_setopt is variadic and
    // converts nothing, so each value must already have the type its option expects: 1L, not 1,
    // and long fields in the limits.
    auto set = [&code, handle](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_MIMEPOST, form.get());
    // Verbose diagnostics go to the standard error stream through a trace
    // that shows no secret: the request's head, each reply's status.
    ShareTrace trace(QString::fromUtf8(token), endpoint.authKey());
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_DEBUGFUNCTION, ShareTrace::callback);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(&trace));
    set(CURLOPT_WRITEFUNCTION, writeReplyCallback);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&reply));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, progress ? progress : uploadProgressCallback);
    set(CURLOPT_XFERINFODATA, progressTarget);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    set(CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // Skipped when an option failed, so a transfer never starts half configured, for instance
    // without its certificate checks or time limits.
    if (code == CURLE_OK)
        code = curl_easy_perform(handle);

    // One exit for option errors, timeouts, a refused chunk and a cancel; a partial reply is
    // dropped. An HTTP error status is no error here, since no option asks for that: a 500 reply
    // returns true with its body.
    if (code != CURLE_OK) {
        output = UploadFailedText;
        return false;
    }
    output = reply.bytes;
    return true;
}

} // namespace ShareUploader
