#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What the sharing service's replies mean. Every reader takes the reply body
// as it arrived (UTF-8 bytes) and never fails: a body that is empty, cut off,
// not JSON or not an object gives the documented fallback. Pure functions,
// safe from any thread.
namespace ShareReplies {

// The album list reply: album id -> album name in text order of the ids.
struct AlbumList {
    QMap<QString, QString> albums;
    // Only the string "-1" in result means the service's session timed out.
    bool sessionTimedOut = false;
};
AlbumList parseAlbumList(const QByteArray& body);

// The upload result codes the service pages know.
enum UploadCode : int {
    UploadShared = 1,
    UploadFailed = 0,
    UploadRepeated = -2,
    // Sent by the window itself when TLS fails on one of its GET requests.
    UploadTlsFailed = -1,
};

struct UploadResult {
    // The service's session timed out: no code goes to the page, the window
    // starts a new login instead.
    bool sessionTimedOut = false;
    int code = UploadFailed;
    // The output goes to "log.txt" (a failed upload or a timed-out session).
    bool writeLog = false;
};
// completed and output are uploadPhoto's result and output text.
UploadResult uploadResult(bool completed, const QByteArray& output);

// The page that a login in the web view has reached.
struct LoginOutcome {
    enum Kind {
        // Not a JSON object, or no result member: one of the network's own
        // pages, the user goes on.
        OrdinaryPage,
        // result other than the string "1", or "1" without a token.
        Failed,
        Succeeded,
    };
    Kind kind = OrdinaryPage;
    // The token in its printed form (quotes and escapes kept) on success.
    QString token;
};
LoginOutcome loginOutcome(const QByteArray& pageText);

// Writes text to "log.txt" in directory (the working directory when empty),
// replacing its content, each line feed written as CR LF as the service's
// support expects. Goes through a temporary file renamed into place; false
// when the file cannot be written.
bool writeLog(const QByteArray& text, const QString& directory = QString());

} // namespace ShareReplies
