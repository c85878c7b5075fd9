#pragma once

// Answers modal dialogs that come up one after another (a question, then the
// message of a save's answer, ...), each with the next answer of a list, and
// records which dialogs it met. Unlike ModalDialogAnswerer it clicks through
// a queued call, so a dialog that the click itself opens is answered too.
//
//   ModalDialogScript script;
//   script.answer({"btn_Yes", "ok_btn"});  // "" presses Escape, "#reject" rejects,
//                                          // "#close" closes it as its close button would
//   window.close();
//   emit client.saveOK(9, true);
//   EXPECT_EQ(script.messageIds(), (QVector<int>{-1, 1}));
//
// It polls QApplication::activeModalWidget() every few milliseconds on the
// event loop the dialog's exec() runs. A dialog it has answered is not
// answered again until it has been hidden. Dialogs left unanswered when the
// list ends are left alone; it gives up after maxTries polls without a
// dialog.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

class ModalDialogScript : public QObject
{
public:
    struct Seen
    {
        QString dialogClass;
        int messageId = -1; // the dialog's invokable messageId(), -1 without one
        QString answer;
        bool buttonFound = false;
    };

    ModalDialogScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    }

    // Starts answering with these answers, in order (replacing any left).
    void answer(const QStringList& answers)
    {
        m_answers = answers;
        m_tries = 0;
        m_timer.start();
    }

    const QVector<Seen>& seen() const { return m_seen; }
    QStringList classes() const
    {
        QStringList list;
        for (const Seen& s : m_seen)
            list << s.dialogClass;
        return list;
    }
    QVector<int> messageIds() const
    {
        QVector<int> ids;
        for (const Seen& s : m_seen)
            ids << s.messageId;
        return ids;
    }
    int left() const { return m_answers.size(); }
    void clear() { m_seen.clear(); }

    static constexpr int maxTries = 4000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == m_last)
            m_last = nullptr;
        return false;
    }

private:
    void poll()
    {
        if (m_answers.isEmpty()) {
            m_timer.stop();
            return;
        }
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || dialog == m_last) {
            if (++m_tries >= maxTries)
                m_timer.stop();
            return;
        }
        m_tries = 0;
        m_last = dialog;
        dialog->installEventFilter(this);
        Seen seen;
        seen.dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        if (dialog->metaObject()->indexOfMethod("messageId()") >= 0)
            QMetaObject::invokeMethod(dialog, "messageId", Qt::DirectConnection, Q_RETURN_ARG(int, seen.messageId));
        seen.answer = m_answers.takeFirst();
        auto* button = seen.answer.isEmpty() || seen.answer.startsWith(QLatin1Char('#'))
                           ? nullptr
                           : dialog->findChild<QAbstractButton*>(seen.answer);
        seen.buttonFound = button && button->isVisible() && button->isEnabled();
        m_seen.append(seen);

        // Queued, so that this timer is free to answer a dialog the answer opens.
        QPointer<QWidget> target = dialog;
        QPointer<QAbstractButton> pressed = seen.buttonFound ? button : nullptr;
        const QString answer = seen.answer;
        QTimer::singleShot(0, dialog, [target, pressed, answer] {
            if (!target)
                return;
            if (pressed) {
                pressed->click();
                return;
            }
            if (answer == QLatin1String("#reject")) {
                if (auto* d = qobject_cast<QDialog*>(target.data()))
                    d->reject();
                return;
            }
            if (answer == QLatin1String("#close")) {
                target->close();
                return;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        });
    }

    QTimer m_timer;
    QStringList m_answers;
    QVector<Seen> m_seen;
    QPointer<QWidget> m_last;
    int m_tries = 0;
};
