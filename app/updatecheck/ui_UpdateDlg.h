/*
 * Builds the widgets of the update notice and places them by fixed pixel coordinates, without
 * layouts. setupUi() creates each widget as a child of the given dialog, gives it its style sheet
 * and ends with retranslateUi(), which sets the window title and the texts. Signals are not
 * connected here, and the notes, picture and message areas are left without content, so the code
 * using the form has to supply both.
 */
#pragma once

// The update notice's form, written by hand in the shape uic gives forms
// (object names are what the dialog and tests look widgets up by). Fixed
// geometry: the background picture draws the frame around it.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_UpdateDlg
{
public:
    // The pointers are null until setupUi() has run. The dialog owns the widgets as their parent,
    // so nothing is deleted here.
    QPushButton* pushButton = nullptr;
    QWidget* ImagesWidget = nullptr;
    QPlainTextEdit* updateTextEdit = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QCheckBox* checkBox = nullptr;
    QLineEdit* lineEdit = nullptr;
    QPushButton* updateButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Meant to run once per dialog: a second call would create a second set of widgets on top of
    // the first.
    void setupUi(QDialog* UpdateDlg)
    {
        // A name given earlier is kept, but the style sheet below selects by "#UpdateDlg", so the
        // background appears only under that name.
        if (UpdateDlg->objectName().isEmpty())
            UpdateDlg->setObjectName(QStringLiteral("UpdateDlg"));
        UpdateDlg->setFixedSize(440, 370);
        UpdateDlg->setStyleSheet(QStringLiteral(
            "QDialog#UpdateDlg{background-color: rgb(20, 20, 20); border: 0px;"
            " background-image: url(:/res/brivane/Images/Update/background2.png);}"));

        const QString pictures = QStringLiteral(":/res/brivane/Images/Update/");
        // The arguments come as normal, pressed, hover and fill %2, %3 and %4, with the folder as
        // %1. The pressed rule stands after the hover rule because a button held down under the
        // mouse matches both, and the later rule wins.
        auto buttonStyle = [&pictures](const char* normal, const char* pressed, const char* hover) {
            return QStringLiteral("QPushButton{border: 0px; border-image: url(%1%2);}"
                                  "QPushButton:hover{border-image: url(%1%4);}"
                                  "QPushButton:pressed{border-image: url(%1%3);}")
                .arg(pictures, QLatin1String(normal), QLatin1String(pressed), QLatin1String(hover));
        };

        pushButton = new QPushButton(UpdateDlg);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        pushButton->setGeometry(388, 0, 38, 23);
        pushButton->setFixedSize(38, 23);
        pushButton->setAutoDefault(false);
        // Neither Tab nor a click moves the keyboard focus to this button.
        pushButton->setFocusPolicy(Qt::NoFocus);
        pushButton->setStyleSheet(buttonStyle("cancel_default.png", "cancel_checked.png", "cancel_hover.png"));

        ImagesWidget = new QWidget(UpdateDlg);
        ImagesWidget->setObjectName(QStringLiteral("ImagesWidget"));
        // The areas touch: this one ends at 31 + 127 = 158, where the notes begin, and both leave
        // one pixel free at each side of the 440.
        ImagesWidget->setGeometry(1, 31, 438, 127);
        ImagesWidget->setFixedSize(438, 127);
        // Lets a plain widget draw a background that a style sheet gives it.
        ImagesWidget->setAttribute(Qt::WA_StyledBackground, true);

        updateTextEdit = new QPlainTextEdit(UpdateDlg);
        updateTextEdit->setObjectName(QStringLiteral("updateTextEdit"));
        updateTextEdit->setGeometry(1, 158, 438, 122);
        updateTextEdit->setFixedSize(438, 122);
        // Read-only but still enabled, so long notes can be scrolled.
        updateTextEdit->setReadOnly(true);
        updateTextEdit->setContextMenuPolicy(Qt::NoContextMenu);
        updateTextEdit->setStyleSheet(QStringLiteral(
            "QPlainTextEdit{background-color: rgb(75, 76, 77); color: rgb(170, 170, 170);"
            " font: 13px \"\u65b0\u5b8b\u4f53\"; padding-left: 5px; border: 0px;}"));

        plainTextEdit = new QPlainTextEdit(UpdateDlg);
        plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
        plainTextEdit->setGeometry(10, 290, 420, 40);
        plainTextEdit->setFixedSize(420, 40);
        // Disabled as well as read-only: the text serves as a label and takes no focus. With both
        // scroll bars off, only what fits into 420 by 40 pixels shows.
        plainTextEdit->setEnabled(false);
        plainTextEdit->setReadOnly(true);
        plainTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plainTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plainTextEdit->setTabStopDistance(80);
        plainTextEdit->setStyleSheet(QStringLiteral(
            "QPlainTextEdit{background-color: rgb(34, 34, 34); color: rgb(150, 150, 150);"
            " font: 13px \"\u5b8b\u4f53\"; border: 0px;}"));

        checkBox = new QCheckBox(UpdateDlg);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        // Ends at 15 + 19 = 34, where the caption in lineEdit starts. The caption is a separate
        // widget, so a click on it does not toggle the box.
        checkBox->setGeometry(15, 337, 19, 17);
        checkBox->setStyleSheet(QStringLiteral(
            "QCheckBox{spacing: 0px;}"
            "QCheckBox::indicator{width: 19px; height: 17px;}"
            "QCheckBox::indicator:unchecked{image: url(%1uncheck.png);}"
            "QCheckBox::indicator:checked{image: url(%1check.png);}").arg(pictures));

        lineEdit = new QLineEdit(UpdateDlg);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        // Wider than the original's 111 px: the words must fit whole at a
        // readable size in every language.
        lineEdit->setGeometry(34, 337, 160, 20);
        lineEdit->setEnabled(false);
        lineEdit->setReadOnly(true);
        lineEdit->setStyleSheet(QStringLiteral(
            "QLineEdit{background-color: rgb(34, 34, 34); color: rgb(150, 150, 150); border: 0px;"
            " font: 12px; padding: 0px;}"));

        updateButton = new QPushButton(UpdateDlg);
        updateButton->setObjectName(QStringLiteral("updateButton"));
        updateButton->setGeometry(251, 334, 86, 24);
        updateButton->setFixedSize(86, 24);
        // Enter presses this button. The other two turn autoDefault off, so the default role does
        // not move to them with the focus.
        updateButton->setDefault(true);
        updateButton->setAutoDefault(true);
        updateButton->setStyleSheet(buttonStyle("update_default.png", "update_pressed.png", "update_hover.png"));

        cancelButton = new QPushButton(UpdateDlg);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setGeometry(343, 334, 86, 24);
        cancelButton->setFixedSize(86, 24);
        cancelButton->setAutoDefault(false);
        cancelButton->setStyleSheet(buttonStyle("later_default.png", "later_pressed.png", "later_hover.png"));

        retranslateUi(UpdateDlg);
    }

    // Needs the widgets to exist, hence its place at the end of setupUi(). It can be called again
    // after a language change.
    void retranslateUi(QDialog* UpdateDlg)
    {
        UpdateDlg->setWindowTitle(QCoreApplication::translate("UpdateDlg", "Software Update"));
        // The buttons carry no text because their pictures fill them.
        pushButton->setText(QString());
        lineEdit->setText(QCoreApplication::translate("UpdateDlg", "Do not show again"));
        // Setting the text leaves the cursor at its end; moving it back shows a caption that is
        // too long from its beginning.
        lineEdit->setCursorPosition(0);
        updateButton->setText(QString());
        cancelButton->setText(QString());
    }
};

namespace Ui {
class UpdateDlg : public Ui_UpdateDlg
{
};
} // namespace Ui

QT_END_NAMESPACE
