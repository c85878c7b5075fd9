/*
 * Limits the shared picture's folder and file to their owner, and deletes the picture either
 * directly or, through the leftover object, once a pending save has answered.
 */
#include "SharePhotoFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace SharePhotoFile {

QString privateFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // mkpath also succeeds for a folder that already exists, so the permissions below are set on
    // every call and close one made earlier with wider access.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    return QFile::setPermissions(folder, ownerOnly) ? folder : QString();
}

void keepPrivate(const QString& photoPath)
{
    QFile::setPermissions(photoPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void remove(const QString& photoPath)
{
    if (photoPath.isEmpty())
        return;
    QFile::remove(photoPath);
    QFile::remove(photoPath + QStringLiteral(".part"));
}

} // namespace SharePhotoFile

CSharePhotoLeftover::CSharePhotoLeftover(QObject* client, const QString& photoPath, int cmdId)
    : QObject(client)
    , m_photoPath(photoPath)
    , m_cmdId(cmdId)
{
    connect(client, SIGNAL(saveOK(int, bool)), this, SLOT(onSaveOK(int, bool)));
}

void CSharePhotoLeftover::onSaveOK(int cmdId, bool)
{
    // Answers with other ids leave this object waiting. The success flag goes unread, so whatever
    // a failed save left is removed too.
    if (cmdId != m_cmdId)
        return;
    SharePhotoFile::remove(m_photoPath);
    deleteLater();
}
