/*
 * Creates three centred text labels and one picture button on a 320 x 280 dialog, and rejects the
 * dialog when the button is clicked. setupUi makes the widgets as children of the dialog, so the
 * dialog deletes them and the members are plain pointers. It ends by calling retranslateUi, which
 * fills in the texts and can run again alone after a language change, but not before setupUi has
 * set the pointers.
 */
#pragma once

// The about box's form, written by hand in the shape uic gives forms. Widgets
// sit at fixed places over the background picture.

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

QT_BEGIN_NAMESPACE

class Ui_AboutApplication
{
public:
    QLabel* label = nullptr;
    QLabel* version = nullptr;
    QLabel* label_3 = nullptr;
    QPushButton* pushButton = nullptr;

    void setupUi(QDialog* AboutApplication)
    {
        // A name set by the caller is kept, but the background rule below selects on
        // #AboutApplication, so under another name the dialog shows no picture.
        if (AboutApplication->objectName().isEmpty())
            AboutApplication->setObjectName(QStringLiteral("AboutApplication"));
        AboutApplication->setFixedSize(320, 280);
        AboutApplication->setStyleSheet(QStringLiteral(
            "QDialog#AboutApplication{background-image: url(:/res/brivane/Images/Other/about.png);}"
            "QLabel{color: rgb(220, 220, 220); font-weight: normal;}"));

        label = new QLabel(AboutApplication);
        label->setObjectName(QStringLiteral("label"));
        // With no layout, centring is done by hand: 70 + 182 / 2 = 161, next to the dialog's
        // middle at 160. A new width needs a new x.
        label->setGeometry(70, 150, 182, 27);
        label->setStyleSheet(QStringLiteral("font: 18pt \"Arial\";"));
        label->setAlignment(Qt::AlignCenter);

        version = new QLabel(AboutApplication);
        version->setObjectName(QStringLiteral("version"));
        version->setGeometry(113, 180, 91, 16);
        version->setStyleSheet(QStringLiteral("font: 9pt \"Arial\";"));
        version->setAlignment(Qt::AlignCenter);

        // Wider than the dialog on both sides, so its centre is the dialog's.
        label_3 = new QLabel(AboutApplication);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setGeometry(-15, 200, 351, 16);
        label_3->setStyleSheet(QStringLiteral("font: 9pt \"Arial\";"));
        label_3->setAlignment(Qt::AlignCenter);

        pushButton = new QPushButton(AboutApplication);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        pushButton->setGeometry(127, 250, 67, 23);
        pushButton->setFixedSize(67, 23);
        pushButton->setStyleSheet(QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/MergeHDRWidget/ok_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/MergeHDRWidget/ok_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/MergeHDRWidget/ok_pressed.png);}"));

        retranslateUi(AboutApplication);
        // reject() hides the dialog with the result Rejected, the same way out as the Esc key.
        QObject::connect(pushButton, SIGNAL(clicked()), AboutApplication, SLOT(reject()));
    }

    void retranslateUi(QDialog* AboutApplication)
    {
        AboutApplication->setWindowTitle(QCoreApplication::translate("AboutApplication", "About HDR Brivane"));
        label->setText(QCoreApplication::translate("AboutApplication", "HDR Brivane"));
        version->setText(QCoreApplication::translate("AboutApplication", "Version 3.0.2"));
        label_3->setText(QCoreApplication::translate("AboutApplication", "Copyright (C) the HDR Brivane authors"));
    }
};

namespace Ui {
class AboutApplication : public Ui_AboutApplication {};
} // namespace Ui

QT_END_NAMESPACE
