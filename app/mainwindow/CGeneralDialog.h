#pragma once

#include "GeneralDialogContent.h"
#include "ui_GeneralDialog.h"

#include <QDialog>

// A small dialog of one message and up to three buttons, all described by the
// caller's GeneralDialogContent. exec() returns the number (1 to 3, the
// button's "type" property) of the button that closed it, 0 after Escape.
class CGeneralDialog : public QDialog, public Ui::GeneralDialog
{
    Q_OBJECT

public:
    explicit CGeneralDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Replaces style sheet, message and all three buttons; the title is not
    // shown.
    void setContent(const GeneralDialogContent& content);

private slots:
    void deal();
};
