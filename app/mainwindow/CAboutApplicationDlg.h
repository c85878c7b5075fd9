#pragma once

#include "ui_AboutApplication.h"

#include <QDialog>

// The about box: the program's name, its version ("v3.0.2", from
// ProgramVersion.h) and a legal line over a picture, with one OK picture
// button. Frameless and fixed in place (no drag). OK and Escape both reject,
// so exec() returns 0.
class CAboutApplicationDlg : public QDialog, public Ui::AboutApplication
{
    Q_OBJECT

public:
    explicit CAboutApplicationDlg(QWidget* parent = nullptr);
};
