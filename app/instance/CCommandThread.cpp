/*
 * Turns the bytes of a file descriptor into a queue of text commands. run() polls and reads in its
 * own thread, cuts the collected bytes at each line end and passes the pieces to queueLine(),
 * which appends them under m_mutex. takeCommand() removes from the front under the same mutex, so
 * commands leave in the order they were read.
 */
#include "CCommandThread.h"

#include <QMutexLocker>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace Vesk {

namespace {

// One poll slice: requestInterruption() is seen within this time.
constexpr int kSliceMs = 100;

} // namespace

CCommandThread::CCommandThread(QObject* parent)
    : CCommandThread(STDIN_FILENO, parent)
{
}

CCommandThread::CCommandThread(int fd, QObject* parent)
    : QThread(parent)
    , m_fd(fd)
{
}

CCommandThread::~CCommandThread()
{
    // run() uses this object's members, and a QThread must not be destroyed while it runs, so the
    // wait has to finish here.
    stop();
}

void CCommandThread::stop()
{
    requestInterruption();
    wait();
}

bool CCommandThread::takeCommand(QString* out)
{
    QMutexLocker lock(&m_mutex);
    if (m_commands.isEmpty())
        return false;
    if (out)
        *out = m_commands.first();
    m_commands.removeFirst();
    return true;
}

void CCommandThread::queueLine(const QByteArray& line)
{
    QByteArray text = line;
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.isEmpty())
        return;
    // Decoding a whole line at once keeps a UTF-8 character intact even when two reads split its
    // bytes.
    const QString command = QString::fromUtf8(text);
    QMutexLocker lock(&m_mutex);
    m_commands.append(command);
}

void CCommandThread::run()
{
    QByteArray pending;
    char chunk[4096];
    while (!isInterruptionRequested()) {
        pollfd entry {m_fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kSliceMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0)
            continue;
        const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (count == 0)
            break; // end of input
        pending.append(chunk, int(count));
        int start = 0;
        for (int end = pending.indexOf('\n', start); end >= 0; end = pending.indexOf('\n', start)) {
            queueLine(pending.mid(start, end - start));
            start = end + 1;
        }
        // Keeps the unfinished tail for the next read: "ab\ncd" queues "ab", start becomes 3 and
        // "cd" stays.
        pending.remove(0, start);
    }
    // A last line without its line end still counts, unless we were stopped.
    if (!isInterruptionRequested())
        queueLine(pending);
}

} // namespace Vesk
