#pragma once

#include "ui_InfomationDialog.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QEvent;
class QMouseEvent;

// The program-wide message box. A message is a number (1 to 32): each id
// selects a picture that carries the words and decides between Yes/No and a
// single OK. Frameless, drawn from pictures, dragged with the left button.
// After exec(), buttonId says which button closed it: 1 Yes, 2 No, 3 OK,
// 0 none (Escape or any other close).
class CInformationDlg : public QDialog, public Ui::InfomationDialog
{
    Q_OBJECT

public:
    explicit CInformationDlg(QWidget* parent = nullptr, const QString& text = QString());

    void setMessageId(int id);
    // The id of the last setMessageId call (0 before any), for tests and the
    // screens program; invokable so the modal-dialog test helper reads it
    // without linking this class.
    Q_INVOKABLE int messageId() const { return m_messageId; }

    // The resource path of a message id's picture, empty for ids outside
    // the table.
    static QString messagePicture(int id);
    static bool isQuestion(int id);

    // The answer after exec(): buttonId, except that a question (Yes/No)
    // left without a button (Escape, its close button) answers No (2).
    int answer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void onSetButtonId();

private:
    QString m_text;
    QPoint m_pressPoint;
    bool m_dragging = false;

public:
    int buttonId = 0;

private:
    int m_messageId = 0;
};
