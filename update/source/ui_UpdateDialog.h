#pragma once

// The progress window's form, written by hand in the shape uic gives forms
// (object names are what the window and the tests look widgets up by).

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>

QT_BEGIN_NAMESPACE

class Ui_UpdateDialog
{
public:
    QLabel* labelTxt = nullptr;
    QPushButton* pushButton = nullptr;
    QLabel* label = nullptr;

    void setupUi(QDialog* UpdateDialog)
    {
        if (UpdateDialog->objectName().isEmpty())
            UpdateDialog->setObjectName(QStringLiteral("UpdateDialog"));
        UpdateDialog->setFixedSize(374, 165);
        UpdateDialog->setStyleSheet(QStringLiteral(
            "QDialog#UpdateDialog{border:0px; background-image: url(:/res/update/image/background.png);}"));

        labelTxt = new QLabel(UpdateDialog);
        labelTxt->setObjectName(QStringLiteral("labelTxt"));
        labelTxt->setGeometry(QRect(170, 39, 291, 29));
        labelTxt->setMinimumSize(QSize(0, 0));
        // "黑体" is not installed here; Qt falls back to its default face.
        QFont font(QString::fromUtf8("\xe9\xbb\x91\xe4\xbd\x93"), 12);
        font.setStyleStrategy(QFont::PreferAntialias);
        labelTxt->setFont(font);
        labelTxt->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));

        pushButton = new QPushButton(UpdateDialog);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        pushButton->setGeometry(QRect(150, 138, 67, 23));
        pushButton->setFixedSize(67, 23);
        pushButton->setStyleSheet(QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/update/image/cancel.png);}"
            "QPushButton:hover{background-image: url(:/res/update/image/cancel_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/update/image/cancel_press.png);}"
            // Once patches are being applied Cancel no longer works; it looks so.
            "QPushButton:disabled{background-image: url(:/res/update/image/cancel_disabled.png);}"));

        label = new QLabel(UpdateDialog);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(QRect(0, 10, 372, 69));
        label->setFixedSize(372, 69);
        label->setStyleSheet(QStringLiteral("background-image: url(:/res/update/image/updating.png);"));

        retranslateUi(UpdateDialog);
        QMetaObject::connectSlotsByName(UpdateDialog);
    }

    void retranslateUi(QDialog* UpdateDialog)
    {
        UpdateDialog->setWindowTitle(QCoreApplication::translate("UpdateDialog", "Update"));
        labelTxt->setText(QCoreApplication::translate("UpdateDialog", "TextLabel"));
        // The pictures carry the words.
        pushButton->setText(QString());
        label->setText(QString());
    }
};

namespace Ui {
class UpdateDialog : public Ui_UpdateDialog {};
} // namespace Ui

QT_END_NAMESPACE
