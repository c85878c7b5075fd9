#pragma once

// Which files of the input folder a batch job takes, how they form groups
// and what the outputs are called. The batch window predicts the outputs
// with the same functions the worker writes them with. Plain functions; any
// thread.

#include "BatchJobState.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Vesk {

// The name filters of a mode (matched without regard to case). COMPOSE has
// the one list the window and the worker share.
QStringList batchNameFilters(int mode);

// The files (not folders, not hidden) of `folder` that match `filters`,
// sorted by name without regard to case (then with case, for a stable order).
QStringList listBatchFolder(const QString& folder, const QStringList& filters);

// The name up to its last "." (the whole name when it has none).
QString batchNameBase(const QString& fileName);
// The extension after the last ".", in upper case; empty without a ".".
QString batchNameSuffix(const QString& fileName);

// The output name of a single-file job item, without extension: base + "_WJ".
QString singleOutputName(const QString& fileName);
// The output name of a group of `groupSize` files starting with `firstFile`,
// without extension: "%1And%2More".
QString groupOutputName(const QString& firstFile, int groupSize);

// One group of a COMPOSE job: consecutive entries sharing their suffix.
struct BatchGroup {
    QStringList files; // names within the folder, in order
    QString name;      // the output name, without extension
};

// Runs of `groupSize` consecutive entries whose suffixes agree (without
// regard to case); a run broken by another suffix is dropped and the scan
// goes on at the next entry. A group size below 1 gives no groups.
QVector<BatchGroup> formBatchGroups(const QStringList& entries, int groupSize);

// Output names already given in one job: a name given before gets "_2",
// "_3" ... so that no output of the job replaces another.
class BatchOutputNames {
public:
    // `name` is without extension; the result is the name to use.
    QString claim(const QString& name);

private:
    QSet<QString> m_taken; // exact: the file system tells names apart by case
};

// The output names (without extension) of a job over `entries`, a listing of
// the input folder in the order listBatchFolder gives: one per file in the
// single-file modes, one per group of formBatchGroups in COMPOSE, in the
// order the job writes them, names given twice numbered by BatchOutputNames.
QStringList plannedOutputNames(const QStringList& entries, int mode, int groupSize);

// Whether both folders are one (links and "..", resolved): a job must never
// write its outputs over its inputs. False when either does not exist.
bool isSameBatchFolder(const QString& input, const QString& output);

} // namespace Vesk
