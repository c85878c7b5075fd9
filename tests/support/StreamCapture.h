#pragma once

// Redirects standard output or standard error (the descriptor under the C
// stream) into a temporary file while it lives, for a test of what a
// program or a library prints there.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <unistd.h>

class StreamCapture {
public:
    explicit StreamCapture(std::FILE* stream)
        : m_stream(stream)
        , m_descriptor(fileno(stream))
    {
        std::fflush(m_stream);
        m_file = std::tmpfile();
        if (!m_file)
            return;
        m_saved = dup(m_descriptor);
        dup2(fileno(m_file), m_descriptor);
    }
    ~StreamCapture() { finish(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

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
        std::fflush(m_stream);
        dup2(m_saved, m_descriptor);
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

    std::FILE* m_stream;
    int m_descriptor;
    std::FILE* m_file = nullptr;
    int m_saved = -1;
    QString m_text;
};
