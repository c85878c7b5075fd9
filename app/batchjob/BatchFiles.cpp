/*
 * Works out a job's input files and output names. A mode gives name filters, the filters give a
 * sorted listing, and the listing yields one name per file or one per run of files with the same
 * suffix. Listing order matters throughout: grouping looks at neighbours, and repeated names are
 * numbered first come, first served. Planned and written names therefore agree only for the same
 * listing and group size.
 */
#include "BatchFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Vesk {

QStringList batchNameFilters(int mode)
{
    switch (mode) {
    case BatchModeRaw:
        return {"*.CRW", "*.CR2", "*.ARW", "*.SRW", "*.SRF", "*.PEF", "*.ORF", "*.RW2",
                "*.RAF", "*.DNG", "*.NEF", "*.MEF", "*.RAW", "*.RWL", "*.NRW"};
    case BatchModeLdr:
        return {"*.jpg", "*.bmp", "*.gif", "*.png", "*.tif", "*.tiff", "*.jpge", "*.jpe"};
    case BatchModeHdr:
        return {"*.hdr", "*.exr"};
    case BatchModeCompose:
        return {"*.bmp", "*.jpg", "*.jpge", "*.png", "*.tiff", "*.tif", "*.nef", "*.arw", "*.sr2",
                "*.crw", "*.cr2", "*.pef", "*.orf", "*.jpe", "*.dng", "*.hdr", "*.EXR", "*.ref",
                "*.rw2", "*.raf", "*.srf", "*.rwl", "*.nrw", "*.mrw", "*.jpeg"};
    default:
        return {};
    }
}

QStringList listBatchFolder(const QString& folder, const QStringList& filters)
{
    // QDir takes an empty path as the current directory, and an empty filter list matches all
    // names, so both stop here. An unknown mode, which has no filters, thus lists nothing.
    if (folder.isEmpty() || filters.isEmpty())
        return {};
    // Without QDir::CaseSensitive the filters ignore case.
    QStringList names = QDir(folder).entryList(filters, QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Settles names that differ only in case, whose order neither NoSort nor std::sort fixes.
        return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return names;
}

QString batchNameBase(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString batchNameSuffix(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toUpper();
}

QString singleOutputName(const QString& fileName)
{
    return batchNameBase(fileName) + QStringLiteral("_WJ");
}

QString groupOutputName(const QString& firstFile, int groupSize)
{
    return QStringLiteral("%1And%2More").arg(batchNameBase(firstFile)).arg(groupSize - 1);
}

QVector<BatchGroup> formBatchGroups(const QStringList& entries, int groupSize)
{
    QVector<BatchGroup> groups;
    if (groupSize < 1)
        return groups;
    const int m = entries.size();
    int k = 0;
    // The bound keeps k + j inside the list: with 5 entries in threes, k stops at 2 and the last
    // file read is entry 4. Too few entries give no round at all.
    while (k < m - groupSize + 1) {
        const QString suffix = batchNameSuffix(entries.at(k));
        BatchGroup group;
        group.files << entries.at(k);
        bool complete = true;
        for (int j = 1; j < groupSize; ++j) {
            if (batchNameSuffix(entries.at(k + j)) != suffix) {
                complete = false;
                break;
            }
            group.files << entries.at(k + j);
        }
        if (!complete) {
            // Moves on by one, not by groupSize: a.CR2, b.NEF, c.NEF in twos still gives the group
            // b, c.
            ++k;
            continue;
        }
        group.name = groupOutputName(entries.at(k), groupSize);
        groups.append(group);
        k += groupSize;
    }
    return groups;
}

QString BatchOutputNames::claim(const QString& name)
{
    QString result = name;
    // a.jpg and a.png both ask for a_WJ; the second gets a_WJ_2.
    for (int n = 2; m_taken.contains(result); ++n)
        result = QStringLiteral("%1_%2").arg(name).arg(n);
    m_taken.insert(result);
    return result;
}

QStringList plannedOutputNames(const QStringList& entries, int mode, int groupSize)
{
    BatchOutputNames names;
    QStringList planned;
    if (mode == BatchModeCompose) {
        for (const BatchGroup& group : formBatchGroups(entries, groupSize))
            planned << names.claim(group.name);
    } else {
        for (const QString& entry : entries)
            planned << names.claim(singleOutputName(entry));
    }
    return planned;
}

bool isSameBatchFolder(const QString& input, const QString& output)
{
    const QString a = QFileInfo(input).canonicalFilePath();
    // Missing folders have an empty canonical path, so two of them would otherwise compare equal.
    return !a.isEmpty() && a == QFileInfo(output).canonicalFilePath();
}

} // namespace Vesk
