#pragma once

// The console command reader: in console mode the main window starts it and
// takes one typed command every 100 ms. It reads UTF-8 lines of any length
// from a file descriptor (standard input unless told otherwise), polling in
// 100 ms slices so that requestInterruption() ends it within about 200 ms;
// end of input ends it too. Empty lines queue nothing; a line end is "\n" or
// "\r\n". Destroying the object stops the thread and waits for it.
//
// Thread use: run() is the reader thread; takeCommand() is for any other
// thread (the GUI thread); the queue is guarded by m_mutex.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

namespace Vesk {

class CCommandThread : public QThread
{
    Q_OBJECT

public:
    explicit CCommandThread(QObject* parent = nullptr);
    // Reads from `fd` instead of standard input (tests; the descriptor stays
    // the caller's).
    CCommandThread(int fd, QObject* parent);
    ~CCommandThread() override;

    // Takes the oldest queued command into `out` (may be null). False when
    // none is queued.
    bool takeCommand(QString* out);

    // Ends the reader and waits for it.
    void stop();

protected:
    void run() override;

private:
    void queueLine(const QByteArray& line);

    int m_fd;
    QStringList m_commands; // guarded by m_mutex
    QMutex m_mutex;
};

} // namespace Vesk
