/*
 * Turns reply bodies into small result structs and writes the log text to disk. Each reader parses
 * the body into its own ShareJson and copies what it needs into QStrings before that document is
 * destroyed. A body that does not parse needs no branch of its own in most places, since lookups
 * then find nothing and the structs keep their defaults. writeLog stores the text as given, so
 * secrets have to be taken out before the call.
 */
#include "ShareReplies.h"

#include "ShareJson.h"

#include <QDir>
#include <QSaveFile>

#include <cjson/cJSON.h>

namespace ShareReplies {

AlbumList parseAlbumList(const QByteArray& body)
{
    AlbumList list;
    const ShareJson json(body);
    const cJSON* root = json.object();
    if (!root)
        return list;

    const cJSON* albums = ShareJson::member(root, "album_list");
    if (albums && cJSON_IsArray(albums)) {
        for (const cJSON* element = albums->child; element; element = element->next) {
            if (!cJSON_IsObject(element))
                continue;
            bool hasId = false;
            bool hasName = false;
            const QString id = ShareJson::text(ShareJson::exactMember(element, "album_id"), &hasId);
            const QString name = ShareJson::text(ShareJson::exactMember(element, "album_name"), &hasName);
            if (hasId && hasName)
                list.albums.insert(id, name); // a later element with the same id wins
        }
    }
    list.sessionTimedOut = ShareJson::isString(ShareJson::member(root, "result"), "-1");
    return list;
}

UploadResult uploadResult(bool completed, const QByteArray& output)
{
    const ShareJson json(output);
    // text() gives a number and a string the same form, so {"result":-1} and {"result":"-1"} both
    // count as a timeout here, while parseAlbumList accepts only the string.
    const QString result = ShareJson::text(ShareJson::exactMember(json.object(), "result"));
    const QString msg = ShareJson::text(ShareJson::exactMember(json.object(), "msg"));

    UploadResult upload;
    if (result == QLatin1String("-1")) {
        upload.sessionTimedOut = true;
        upload.writeLog = true;
        return upload;
    }
    upload.code = (completed && result == QLatin1String("1")) ? UploadShared : UploadFailed;
    // Checked last, so a repeat message overrides the code chosen above, whatever result said, and
    // also keeps the reply out of the log.
    if (msg.contains(QLatin1String("repeat content")) || msg.contains(QLatin1String("post content repeated")))
        upload.code = UploadRepeated;
    upload.writeLog = upload.code == UploadFailed;
    return upload;
}

LoginOutcome loginOutcome(const QByteArray& pageText)
{
    LoginOutcome outcome;
    const ShareJson json(pageText);
    const cJSON* result = ShareJson::member(json.object(), "result");
    if (!result)
        return outcome;
    outcome.kind = LoginOutcome::Failed;
    if (!ShareJson::isString(result, "1"))
        return outcome;
    const cJSON* token = ShareJson::member(json.object(), "token");
    if (!token)
        return outcome;
    outcome.kind = LoginOutcome::Succeeded;
    outcome.token = ShareJson::printed(token);
    return outcome;
}

bool writeLog(const QByteArray& text, const QString& directory)
{
    const QDir dir(directory.isEmpty() ? QDir::currentPath() : directory);
    QSaveFile file(dir.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The service's replies are the user's business: readable by the user only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray windowsText = text;
    windowsText.replace("\n", "\r\n");
    // The count to match is that of the converted text: "a\nb" is 3 bytes on arrival and 4 here.
    // Cancelling leaves an earlier log.txt as it was.
    if (file.write(windowsText) != windowsText.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace ShareReplies
