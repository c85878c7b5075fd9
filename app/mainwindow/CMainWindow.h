#pragma once

// The program's one top-level window. This first form only gives start-up
// its shape: built over the client engine's instance, told the application,
// shown maximised by main.

#include "core/CVeskElement.h"

#include <QMainWindow>
#include <QString>

class QApplication;

class CMainWindow : public QMainWindow, public Vesk::CVeskElement
{
    Q_OBJECT

public:
    // `text` is not used (the program passes an empty text).
    CMainWindow(Vesk::CBase* base, const QString& text = QString(), QWidget* parent = nullptr);
    ~CMainWindow() override;

    void setApplication(QApplication* application);

private:
    QApplication* m_pApplication = nullptr;
};
