#pragma once

// Helpers shared by the tests of the engine's services: a listener that
// records what a log sends, a capture of standard output (where the log
// echoes), and settings files written for one test.

#include "scene/ILogListener.h"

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
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_file = std::tmpfile();
        m_saved = dup(1);
        dup2(fileno(m_file), 1);
    }
    ~StdoutCapture() { finish(); }

    // Everything written so far; ends the capture.
    QString text()
    {
        finish();
        return m_text;
    }

private:
    void finish()
    {
        if (!m_file)
            return;
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        std::fseek(m_file, 0, SEEK_SET);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0)
            bytes.append(buffer, static_cast<int>(n));
        std::fclose(m_file);
        m_file = nullptr;
        m_text = QString::fromUtf8(bytes);
    }

    std::FILE* m_file = nullptr;
    int m_saved = -1;
    QString m_text;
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
