#pragma once

#include <QDialog>
#include <QImage>

class CMainWindow;
class QLabel;
class QPushButton;

// The crop dialog as the main window runs it: frameless, deletes itself when
// it closes. This is its least form: it shows the picture, Confirm hands the
// whole picture to the main window (onCropConfirmed with the record
// 0, 0, w, h, 0, w, h) and accepts, yet exec() returns 1 only then; Cancel
// and Escape give 0. The crop view with its tools takes its place later.
class CCutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CCutDlg(CMainWindow* parent);

    void initImage(const QImage& image, int, int);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private slots:
    void onConfirm();

private:
    CMainWindow* m_mainWindow;
    QImage m_image;
    QLabel* m_picture = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
