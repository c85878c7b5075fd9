#pragma once

// Answers the next modal dialog from a timer, for GUI tests that reach an
// exec(): arm it, run the code that opens the dialog, then read what was
// answered.
//
//   ModalDialogAnswerer answerer;
//   answerer.clickButton("yes_btn");      // or answerer.pressEscape();
//   const int result = dialog.exec();     // returns once answered
//   EXPECT_EQ(answerer.dialogClass(), "CInformationDlg");
//   EXPECT_EQ(answerer.messageId(), 9);
//
// It polls QApplication::activeModalWidget() every few milliseconds on the
// event loop exec() runs, so it needs no thread. The message id is read by
// the dialog's invokable messageId() when it has one (-1 otherwise), so the
// helper links to no window. The dialog's window title and the text of its
// label named "label" (a message in words) are kept too. It gives up after
// maxTries polls (no dialog
// appeared), leaving answered() false. A dialog already shown without
// modality stays modeless under exec(): hide it first. beforeAnswer() sets
// what a user does in the dialog before answering it (changing a list, say);
// it runs once, on the dialog found, before the button or Escape.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalDialogAnswerer
{
public:
    ModalDialogAnswerer() { m_timer.setInterval(10); }

    // Click the button of that object name in the next modal dialog.
    void clickButton(const QString& objectName) { arm(objectName); }
    // Press Escape in the next modal dialog.
    void pressEscape() { arm(QString()); }
    // Call before clickButton() or pressEscape().
    void beforeAnswer(std::function<void(QWidget* dialog)> step) { m_beforeAnswer = std::move(step); }

    bool answered() const { return m_answered; }
    // False when the named button was missing or hidden (the dialog was then
    // closed with Escape so the test does not hang).
    bool buttonFound() const { return m_buttonFound; }
    QString dialogClass() const { return m_dialogClass; }
    int messageId() const { return m_messageId; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }

    static constexpr int maxTries = 1000;

private:
    void arm(const QString& objectName)
    {
        m_button = objectName;
        m_answered = false;
        m_buttonFound = false;
        m_dialogClass.clear();
        m_messageId = -1;
        m_title.clear();
        m_text.clear();
        m_tries = 0;
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    void poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            if (++m_tries >= maxTries)
                m_timer.stop();
            return;
        }
        m_timer.stop();
        m_dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        int id = -1;
        if (dialog->metaObject()->indexOfMethod("messageId()") >= 0)
            QMetaObject::invokeMethod(dialog, "messageId", Qt::DirectConnection, Q_RETURN_ARG(int, id));
        m_messageId = id;
        m_title = dialog->windowTitle();
        if (const auto* label = dialog->findChild<QLabel*>(QStringLiteral("label")))
            m_text = label->text();
        m_answered = true;
        if (m_beforeAnswer)
            m_beforeAnswer(dialog);
        if (!m_button.isEmpty()) {
            auto* button = dialog->findChild<QAbstractButton*>(m_button);
            if (button && button->isVisible() && button->isEnabled()) {
                m_buttonFound = true;
                button->click();
                return;
            }
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &release);
    }

    QTimer m_timer;
    QMetaObject::Connection m_connection;
    std::function<void(QWidget*)> m_beforeAnswer;
    QString m_button;
    bool m_answered = false;
    bool m_buttonFound = false;
    QString m_dialogClass;
    int m_messageId = -1;
    QString m_title;
    QString m_text;
    int m_tries = 0;
};
