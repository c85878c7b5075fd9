#pragma once

// The updater's result box form, written by hand in the shape uic gives
// forms. It lives in namespace Updater: the main program has a form of the
// same name (Ui::InfomationDialog) for its own message box.

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Updater {

class Ui_InfomationDialog
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* widget = nullptr;
    QPushButton* ok_btn = nullptr;
    QLabel* noteImageLabel = nullptr;

    void setupUi(QDialog* InfomationDialog)
    {
        if (InfomationDialog->objectName().isEmpty())
            InfomationDialog->setObjectName(QStringLiteral("InfomationDialog"));
        InfomationDialog->setFixedSize(374, 165);
        QFont font(QStringLiteral("Arial"), 8);
        font.setStyleStrategy(QFont::PreferAntialias);
        InfomationDialog->setFont(font);
        // The hover picture is ok_hover.png (the resource tree has it).
        InfomationDialog->setStyleSheet(QStringLiteral(
            "QDialog#InfomationDialog{background-image: url(:/res/update/image/newBG.png);}"
            "QPushButton#ok_btn{border:none; background-image: url(:/res/update/image/ok.png);}"
            "QPushButton#ok_btn:hover{background-image: url(:/res/update/image/ok_hover.png);}"
            "QPushButton#ok_btn:pressed{background-image: url(:/res/update/image/ok_press.png);}"));

        verticalLayout_2 = new QVBoxLayout(InfomationDialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        widget = new QWidget(InfomationDialog);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setStyleSheet(QString());

        ok_btn = new QPushButton(widget);
        ok_btn->setObjectName(QStringLiteral("ok_btn"));
        ok_btn->setGeometry(QRect(150, 138, 67, 23));
        ok_btn->setFixedSize(67, 23);
        ok_btn->setFont(QFont(QStringLiteral("Times New Roman"), 12));
        ok_btn->setFocusPolicy(Qt::NoFocus);
        ok_btn->setStyleSheet(QString());

        noteImageLabel = new QLabel(widget);
        noteImageLabel->setObjectName(QStringLiteral("noteImageLabel"));
        noteImageLabel->setGeometry(QRect(10, 20, 354, 114));
        noteImageLabel->setMinimumSize(QSize(354, 114));
        noteImageLabel->setMaximumSize(QSize(354, 144));

        verticalLayout_2->addWidget(widget);

        retranslateUi(InfomationDialog);
        QObject::connect(ok_btn, SIGNAL(clicked()), InfomationDialog, SLOT(accept()));
        QMetaObject::connectSlotsByName(InfomationDialog);
    }

    void retranslateUi(QDialog* InfomationDialog)
    {
        // Every text of the form is empty: the pictures carry the words.
        InfomationDialog->setWindowTitle(QString());
        ok_btn->setText(QString());
        noteImageLabel->setText(QString());
    }
};

namespace Ui {
class InfomationDialog : public Ui_InfomationDialog {};
} // namespace Ui

} // namespace Updater
