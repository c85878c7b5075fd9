/*
 * Numbers the buttons 1 to 3 in a property and closes with the clicked one's number, so a single
 * slot serves them all. Texts, visibility and style arrive separately through setContent.
 */
#include "CGeneralDialog.h"

#include <QVariant>

CGeneralDialog::CGeneralDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    int type = 1;
    for (QPushButton* button : {pushButton_1, pushButton_2, pushButton_3}) {
        button->setProperty("type", type++);
        button->setProperty("qsstype", QStringLiteral("0"));
        connect(button, &QPushButton::clicked, this, &CGeneralDialog::deal);
    }
    adjustSize();
}

void CGeneralDialog::setContent(const GeneralDialogContent& content)
{
    setStyleSheet(content.styleSheet);
    label->setText(content.message);
    pushButton_1->setVisible(content.button1Visible);
    pushButton_1->setText(content.button1Text);
    pushButton_2->setVisible(content.button2Visible);
    pushButton_2->setText(content.button2Text);
    pushButton_3->setVisible(content.button3Visible);
    pushButton_3->setText(content.button3Text);
}

void CGeneralDialog::deal()
{
    // sender() is null outside a signal's delivery, so this must run only as a connected slot.
    done(sender()->property("type").toInt());
}
