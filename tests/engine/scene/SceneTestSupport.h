#pragma once

// Helpers shared by the tests of the engine's services: a listener that
// records what a log sends, a capture of standard output (where the log
// echoes), and settings files written for one test.

#include "scene/ILogListener.h"

#include "StreamCapture.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <cstdio>
#include <unistd.h>

struct LoggedMessage {
    QString text;
    int level;
    int channel;
    QString logName;
};

class LogRecorder : public Vesk::ILogListener {
public:
    void onLogMessage(const QString& message, Vesk::ELogMessageLevel level, int channel,
                      const QString& logName) override
    {
        messages.append({message, static_cast<int>(level), channel, logName});
    }
    QStringList texts() const
    {
        QStringList list;
        for (const LoggedMessage& m : messages)
            list << m.text;
        return list;
    }
    bool contains(const QString& text) const { return texts().contains(text); }

    QVector<LoggedMessage> messages;
};

// Redirects file descriptor 1 into a temporary file while it lives.
class StdoutCapture : public StreamCapture {
public:
    StdoutCapture() : StreamCapture(stdout) {}
};

inline QString writeTextFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

inline QByteArray readTextFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
