#pragma once

// The program's own record of the child processes it started: which process
// (id and the start time the kernel gives it, so that a recycled id is never
// mistaken for the child), what it is for and which program it runs. Only
// engine servers may ever be ended by the program; the updater, the external
// editor and the raw converter are recorded but left to run.
//
// Linux: the start time is field 22 of /proc/<pid>/stat; a process that has
// ended (also one that waits to be reaped) counts as gone. Thread-safe: every
// member takes the record's mutex.

#include <QMutex>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace Platform {

class ChildProcessRecord {
public:
    enum class Kind { EngineServer, Updater, Editor, RawConverter };

    struct Entry {
        qint64 pid = 0;
        Kind kind = Kind::EngineServer;
        QString program;
        quint64 startTicks = 0; // clock ticks after boot, as /proc gives them
    };

    // The program-wide record.
    static ChildProcessRecord& instance();

    // Records a started process. False (nothing recorded) when no running
    // process has that id.
    bool add(qint64 pid, Kind kind, const QString& program);
    QVector<Entry> entries() const;
    // Ends (SIGTERM) every recorded engine server that still runs as the
    // same process, and drops every engine-server entry; answers the ids it
    // signalled. Other kinds are kept and never signalled.
    QVector<qint64> endEngineServers();
    // Drops the entries whose process has ended or whose id now names
    // another process.
    void prune();
    void clear();

    // The start time of a running process, 0 when none runs with that id
    // (also a process that has ended but is not reaped yet).
    static quint64 processStartTicks(qint64 pid);

private:
    static bool stillRunning(const Entry& entry);

    mutable QMutex m_mutex;
    QVector<Entry> m_entries; // guarded by m_mutex
};

} // namespace Platform
