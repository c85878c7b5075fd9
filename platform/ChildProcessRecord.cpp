/*
 * Keeps a list of started processes, each identified by its id together with the start ticks read
 * from /proc. add() takes the ticks once, and stillRunning() reads them anew and compares whenever
 * entries are pruned or signalled. The two /proc helpers use no member data and take no lock, so
 * they can run while the mutex is held.
 */
#include "ChildProcessRecord.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutexLocker>

#include <csignal>
#include <sys/types.h>

namespace Platform {

ChildProcessRecord& ChildProcessRecord::instance()
{
    static ChildProcessRecord record;
    return record;
}

quint64 ChildProcessRecord::processStartTicks(qint64 pid)
{
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses,
    // so the fields are counted from the last ')'.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    // simplified() also trims the blank after ')', without which split() would give an empty first
    // field and shift the count by one.
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (state), so field 22 (starttime) is fields[19].
    if (fields.size() < 20)
        return 0;
    const QByteArray state = fields.at(0);
    // A zombie still has its stat line and start time, so only its state shows that it has ended.
    if (state == "Z" || state == "X" || state == "x")
        return 0;
    bool ok = false;
    const quint64 ticks = fields.at(19).toULongLong(&ok);
    return ok ? ticks : 0;
}

bool ChildProcessRecord::stillRunning(const Entry& entry)
{
    const quint64 ticks = processStartTicks(entry.pid);
    return ticks != 0 && ticks == entry.startTicks;
}

bool ChildProcessRecord::add(qint64 pid, Kind kind, const QString& program)
{
    // Read before the lock is taken, so other threads do not wait on /proc.
    const quint64 ticks = processStartTicks(pid);
    if (ticks == 0)
        return false;
    QMutexLocker lock(&m_mutex);
    m_entries.append({pid, kind, program, ticks});
    return true;
}

QVector<ChildProcessRecord::Entry> ChildProcessRecord::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QVector<qint64> ChildProcessRecord::endEngineServers()
{
    QMutexLocker lock(&m_mutex);
    QVector<qint64> ended;
    QVector<Entry> kept;
    for (const Entry& entry : qAsConst(m_entries)) {
        if (entry.kind != Kind::EngineServer) {
            kept.append(entry);
            continue;
        }
        // The start time is compared right before the signal, so that a reused id is not hit. An
        // entry that fails here, or whose kill() fails, is dropped all the same but not listed in
        // the result.
        if (stillRunning(entry) && ::kill(static_cast<pid_t>(entry.pid), SIGTERM) == 0)
            ended.append(entry.pid);
    }
    m_entries = kept;
    return ended;
}

void ChildProcessRecord::prune()
{
    QMutexLocker lock(&m_mutex);
    QVector<Entry> kept;
    for (const Entry& entry : qAsConst(m_entries))
        if (stillRunning(entry))
            kept.append(entry);
    m_entries = kept;
}

void ChildProcessRecord::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

} // namespace Platform
