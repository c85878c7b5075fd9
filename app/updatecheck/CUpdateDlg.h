#pragma once

#include "ui_UpdateDlg.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include "UpdateRecord.h"

class QKeyEvent;
class QMouseEvent;

// The update notice: the release notes and a picture of the waiting
// versions, and the question whether to update now. Frameless, shaped by its
// background picture, dragged by its body. Enter accepts like the update
// button; Escape does nothing. After exec(), getResult() says what the user
// chose: 1 update, -1 later, 0 closed with the small button.
class CUpdateDlg : public QDialog, public Ui::UpdateDlg
{
    Q_OBJECT

public:
    // `hideCheckBox`: the Help menu's check hides "Do not show again".
    explicit CUpdateDlg(QWidget* parent = nullptr, bool hideCheckBox = false);
    ~CUpdateDlg() override;

    void setUpdateInfo(const QList<UpdateRecord>& records);
    int getResult() const { return m_result; }

    // The default picture, shown when the last version has none.
    static const char* const defaultPicture;

public slots:
    void doUpdate();
    void doNothing();
    void onCheckState(int state);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void appendNotes(const QString& version, const QString& contents);
    void setPicture(const QString& path);
    void setHeadline(const QString& version);

    QPoint m_dragOffset;
    bool m_dragging = false;
    int m_result = 0;
    QString m_notes;
    QString m_pictureStyle;
    QPixmap m_background;
};
