/*
 * Routes Qt messages into a list through a static pointer to the live object, since a message
 * handler is a plain function.
 */
#pragma once

// Collects what Qt's warning channel receives while the object lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageCapture {
public:
    MessageCapture() { m_previous = qInstallMessageHandler(&MessageCapture::handler); current() = this; }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        // Cleared, not put back to an earlier object, so captures must not nest.
        current() = nullptr;
    }
    const QStringList& messages() const { return m_messages; }

private:
    static MessageCapture*& current()
    {
        static MessageCapture* instance = nullptr;
        return instance;
    }
    // Keeps only the text, whatever the severity, and passes nothing on to the previous handler.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (current())
            current()->m_messages << text;
    }
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};
