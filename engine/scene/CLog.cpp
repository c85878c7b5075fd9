/*
 * Passes each message that clears the detail filter to the listeners, then to standard output and
 * the log file. Both logging calls run through one delivery routine, which holds the log's lock
 * for the whole round, so lines from different threads do not mix. A stream gathers pieces of text
 * and sends them from its destructor as a single message.
 */
#include "scene/CLog.h"

#include <QMutexLocker>
#include <QTime>

#include <cstdio>
#include <utility>

namespace Vesk {

CLog::Stream::Stream(CLog* log, ELogMessageLevel level, int channel)
    : m_log(log), m_level(level), m_channel(channel)
{
}

CLog::Stream::Stream(Stream&& other) noexcept
    : m_log(other.m_log), m_level(other.m_level), m_channel(other.m_channel), m_text(std::move(other.m_text))
{
    other.m_log = nullptr;
}

CLog::Stream::~Stream()
{
    // A moved-from stream has no log, so only the last holder of the text sends it.
    if (m_log && !m_text.isEmpty())
        m_log->logMessage(m_text, m_level, m_channel, QString());
}

CLog::Stream& CLog::Stream::operator<<(const QString& text)
{
    m_text += text;
    return *this;
}

CLog::Stream& CLog::Stream::operator<<(const char* text)
{
    m_text += QString::fromUtf8(text);
    return *this;
}

CLog::Stream& CLog::Stream::operator<<(int value)
{
    m_text += QString::number(value);
    return *this;
}

CLog::Stream& CLog::Stream::operator<<(double value)
{
    // Qt's default format keeps six significant digits: 0.123456789 is logged as 0.123457.
    m_text += QString::number(value);
    return *this;
}

CLog::CLog(const QString& name, CBase* base, bool debugOutput, bool suppressFileOutput)
    : CVeskElement(base), m_file(name), m_debugOutput(debugOutput), m_fileOutputSuppressed(suppressFileOutput),
      m_name(name)
{
    // A failed open leaves the file closed, which deliver tests before it writes.
    if (!m_fileOutputSuppressed)
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

CLog::~CLog()
{
    if (m_file.isOpen())
        m_file.close();
}

void CLog::logMessage(const QString& message, ELogMessageLevel level, int channel, const QString& /*module*/)
{
    deliver(message, level, channel, false);
}

void CLog::logFailure(const QString& message, ELogMessageLevel level, int channel)
{
    deliver(message, level, channel, true);
    // Outside the log's lock: a message handler of the host may log again.
    qWarning("%s", qUtf8Printable(message));
}

void CLog::deliver(const QString& message, ELogMessageLevel level, int channel, bool toFileAlways)
{
    QMutexLocker locker(&m_lock);
    // Level and detail must add up to at least 4: with detail 1 a message of level 3 passes and
    // one of level 2 is dropped.
    if (static_cast<int>(level) + static_cast<int>(m_detail) < 4)
        return;

    // A listener may add or remove listeners (or log) while it is called:
    // the round goes over the list as it was when the message arrived.
    const QVector<ILogListener*> listeners = m_listeners;
    // A listener removed during the round is still called from the copy, so it has to stay alive
    // until the round ends. A message logged by a listener is delivered in full before the next
    // listener gets the outer one.
    for (ILogListener* listener : listeners)
        listener->onLogMessage(message, level, channel, m_name);

    if (m_defaultOutput && (m_debugOutput || channel == 0)) {
        QByteArray text = message.toUtf8();
        text += '\n';
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fflush(stdout);
    }

    // The channel plays no part here: with debug output off, a message on channel 3 is not echoed
    // but still reaches the file.
    if (!(m_defaultOutput || toFileAlways) || m_fileOutputSuppressed || !m_file.isOpen())
        return;
    QByteArray line;
    if (m_timeStamp)
        line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss: ")).toLatin1();
    line += message.toUtf8();
    line += "\r\n";
    m_file.write(line);
    m_file.flush();
}

void CLog::addListener(ILogListener* listener)
{
    QMutexLocker locker(&m_lock);
    m_listeners.append(listener);
}

void CLog::removeListener(ILogListener* listener)
{
    QMutexLocker locker(&m_lock);
    const int index = m_listeners.indexOf(listener);
    if (index >= 0)
        m_listeners.remove(index);
}

void CLog::enableDefaultOutput(bool enable)
{
    QMutexLocker locker(&m_lock);
    m_defaultOutput = enable;
}

bool CLog::isDefaultOutputEnabled() const
{
    QMutexLocker locker(&m_lock);
    return m_defaultOutput;
}

void CLog::setDebugOutputEnabled(bool enable)
{
    QMutexLocker locker(&m_lock);
    m_debugOutput = enable;
}

bool CLog::isDebugOutputEnabled() const
{
    QMutexLocker locker(&m_lock);
    return m_debugOutput;
}

void CLog::setTimeStampEnabled(bool enable)
{
    QMutexLocker locker(&m_lock);
    m_timeStamp = enable;
}

bool CLog::isTimeStampEnabled() const
{
    QMutexLocker locker(&m_lock);
    return m_timeStamp;
}

void CLog::setLogDetail(ELoggingLevel detail)
{
    QMutexLocker locker(&m_lock);
    m_detail = detail;
}

ELoggingLevel CLog::getLogDetail() const
{
    QMutexLocker locker(&m_lock);
    return m_detail;
}

bool CLog::isFileOutputSuppressed() const
{
    // Needs no lock, because the member is const and set at construction.
    return m_fileOutputSuppressed;
}

const QString& CLog::getName() const
{
    return m_name;
}

CLog::Stream CLog::stream(ELogMessageLevel level, int channel)
{
    // Used as a temporary, the stream logs at the end of the full expression: stream() << "a" << 1
    // sends "a1" once.
    return Stream(this, level, channel);
}

} // namespace Vesk
