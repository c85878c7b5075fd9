#pragma once

// The log of one engine instance. A message that passes the detail level goes
// to every listener, then (unless default output is off) to standard output as
// an echo and to the log file when file output is on. A file line reads
// "HH:MM:SS: text" followed by CR LF.
//
// Thread-safe: logMessage and the listener list are serialised by one lock of
// the log, because the image-file library's message hook may log from any
// thread. A listener may log again from onLogMessage (the lock is recursive).

#include "core/CVeskElement.h"
#include "core/VeskExport.h"
#include "scene/ILogListener.h"

#include <QFile>
#include <QRecursiveMutex>
#include <QString>
#include <QVector>

namespace Vesk {

class CBase;

class VESK_EXPORT CLog : public CVeskElement {
public:
    // Collects a text and logs it with its level and channel when it goes out
    // of scope (nothing when the text stays empty).
    class VESK_EXPORT Stream {
    public:
        Stream(CLog* log, ELogMessageLevel level, int channel);
        // A moved-from stream logs nothing, so a message is never logged twice.
        Stream(Stream&& other) noexcept;
        Stream(const Stream&) = delete;
        ~Stream();
        Stream& operator=(const Stream&) = delete;

        Stream& operator<<(const QString& text);
        Stream& operator<<(const char* text);
        Stream& operator<<(int value);
        Stream& operator<<(double value);

    private:
        CLog* m_log;
        ELogMessageLevel m_level;
        int m_channel;
        QString m_text;
    };

    // Opens (and empties) the file `name` unless file output is suppressed; a
    // file that cannot be opened is not reported, its lines are simply lost.
    CLog(const QString& name, CBase* base, bool debugOutput, bool suppressFileOutput);
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;
    virtual ~CLog();

    // `module` is accepted for the callers' convenience and not used.
    void logMessage(const QString& message, ELogMessageLevel level = LML_ROUTINE, int channel = 0,
                    const QString& module = QString());

    // A failure the user has to be able to find whatever the host does with
    // this log's lines: logged as logMessage does, and also written to
    // standard error (Qt's warning channel, where the program's other
    // refusals go) and to the log file even while default output is off (a
    // host that takes the lines through its listeners switches it off).
    // The detail level filters the listeners, the echo and the file as for
    // logMessage; standard error gets every such message.
    void logFailure(const QString& message, ELogMessageLevel level = LML_ROUTINE, int channel = 0);

    // The same listener added twice is called twice; removal takes out its
    // first registration only.
    void addListener(ILogListener* listener);
    void removeListener(ILogListener* listener);

    // Echo and file output together; listeners are not affected.
    void enableDefaultOutput(bool enable);
    bool isDefaultOutputEnabled() const;

    // Debug output echoes every channel; otherwise only channel 0 is echoed.
    void setDebugOutputEnabled(bool enable);
    bool isDebugOutputEnabled() const;
    void setTimeStampEnabled(bool enable);
    bool isTimeStampEnabled() const;
    void setLogDetail(ELoggingLevel detail);
    ELoggingLevel getLogDetail() const;
    bool isFileOutputSuppressed() const;
    const QString& getName() const;

    Stream stream(ELogMessageLevel level = LML_ROUTINE, int channel = 0);

private:
    // logMessage's road; with `toFileAlways` the file line does not depend
    // on default output.
    void deliver(const QString& message, ELogMessageLevel level, int channel, bool toFileAlways);

    QFile m_file;
    ELoggingLevel m_detail = LL_WARNINGS;
    bool m_debugOutput;
    const bool m_fileOutputSuppressed;
    bool m_timeStamp = true;
    bool m_defaultOutput = true;
    QString m_name;
    QVector<ILogListener*> m_listeners; // guarded by m_lock
    mutable QRecursiveMutex m_lock;
};

} // namespace Vesk
