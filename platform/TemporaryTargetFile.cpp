#include "TemporaryTargetFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace Platform {

TemporaryTargetFile::TemporaryTargetFile(const QString& target)
    : m_target(target)
{
    const QFileInfo info(target);
    // Hidden and in the same folder, so that the rename stays on one file
    // system and a folder listing does not show the unfinished file.
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    file.setAutoRemove(false);
    if (file.open()) {
        m_path = file.fileName();
        file.close();
    }
}

TemporaryTargetFile::~TemporaryTargetFile()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

QByteArray TemporaryTargetFile::bytes() const
{
    return QFile::encodeName(m_path);
}

bool TemporaryTargetFile::commit(const BeforeReplace& beforeReplace)
{
    if (m_path.isEmpty())
        return false;
    if (beforeReplace && !beforeReplace(m_path))
        return false;
    // A temporary file is private to its owner; a saved document is not.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
        return false;
    m_path.clear();
    return true;
}

} // namespace Platform
