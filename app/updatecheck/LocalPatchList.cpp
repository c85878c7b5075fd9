/*
 * Reads recorded versions back into UpdateRecord entries and loads notes files as text.
 * readPatchList takes the list as groups of version, notes path and picture path, keeps versions
 * above a rising threshold and passes the paths through resolve.
 */
#include "LocalPatchList.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <sstream>
#include <string>

#include "RegularFile.h"
#include "UpdateCheck.h"
#include "VersionFile.h"

namespace {

QByteArray resolve(const QString& folder, const std::string& recorded)
{
    // "..." stands for no file. In folder "/opt/x", "./download/a.txt" becomes
    // "/opt/x/download/a.txt", while an absolute path stays as it is.
    if (recorded == "...")
        return QByteArray();
    QByteArray path(recorded.data(), static_cast<int>(recorded.size()));
    if (path.startsWith('/'))
        return path;
    if (path.startsWith("./"))
        path.remove(0, 2);
    return (folder + QLatin1Char('/')).toLocal8Bit() + path;
}

} // namespace

void readPatchList(QList<UpdateRecord>& records, const QString& folder)
{
    const std::string base = folder.toLocal8Bit().toStdString();
    std::uint32_t threshold = Updater::readLocalVersion(base + "/" + UpdateCheck::kVersionFile);
    QFile file(folder + QLatin1Char('/') + QLatin1String(UpdateCheck::kLocalListFile));
    if (!Platform::openRegularFile(file))
        return;
    const QByteArray bytes = file.readAll();
    std::istringstream tokens(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::string version;
    while (tokens >> version) {
        std::uint32_t packed = 0;
        // Skips just this one word, so reading picks up again at the next word that scans as a
        // version.
        if (!Updater::scanVersion(version, &packed))
            continue;
        std::string notes, picture;
        // Both paths are read before the threshold test; otherwise those of a skipped version
        // would be taken for the next version.
        tokens >> notes >> picture;
        if (packed <= threshold)
            continue;
        UpdateRecord record;
        record.version = QByteArray(version.data(), static_cast<int>(version.size()));
        record.notes = resolve(folder, notes);
        // The picture ends up in a style sheet: only the check's own file,
        // and never a pipe or a device left at its name (the style sheet's
        // loader would wait on a pipe for a writer).
        const std::string expected = std::string(UpdateCheck::kRecordedDownloadPrefix) + UpdateCheck::kNamePrefix
            + version + ".jpg";
        if (UpdateCheck::isPlainVersion(version) && picture == expected) {
            const QByteArray path = resolve(folder, picture);
            if (Platform::notRegularFileReason(QFile::decodeName(path)).isEmpty())
                record.picture = path;
        }
        records.append(record);
        // With a threshold of 5, packed values 4, 7, 7, 9 give 7 and 9: repeats and steps back are
        // dropped.
        threshold = packed;
    }
}

void readPatchList(QList<UpdateRecord>& records)
{
    readPatchList(records, QString::fromLocal8Bit(UpdateCheck::programFolder().c_str()));
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    QString reason;
    // Text mode turns "\r\n" into "\n" while reading.
    if (!Platform::openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text, &reason)) {
        qDebug() << "Open file failure!" << reason;
        return QString();
    }
    QTextStream stream(&file);
    return stream.readAll();
}
