/*
 * Builds the message box's widgets: a content widget fills the dialog and holds a picture label
 * above a row of three buttons. setupUi() gives everything a Qt parent, so the dialog owns it all,
 * and finally connects Yes and OK to accept() and No to reject(). All three buttons are left
 * visible; the class using the form decides which to show.
 */
#pragma once

// The message box's form, written by hand in the shape uic gives forms
// (object names are what windows and tests look widgets up by).

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_InfomationDialog
{
public:
    // Null until setupUi() has run. The dialog deletes the objects, so these pointers must not
    // outlive it.
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* noteImageLabel = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* yes_btn = nullptr;
    QPushButton* no_btn = nullptr;
    QPushButton* ok_btn = nullptr;

    void setupUi(QDialog* InfomationDialog)
    {
        // A name set earlier is kept, but the background below is selected by the name
        // InfomationDialog, so a dialog named otherwise does not get it.
        if (InfomationDialog->objectName().isEmpty())
            InfomationDialog->setObjectName(QStringLiteral("InfomationDialog"));
        // As wide as the picture label, and as high as the label and the button row together: 114
        // + 33 = 147.
        InfomationDialog->resize(354, 147);
        InfomationDialog->setMinimumSize(354, 147);
        InfomationDialog->setStyleSheet(QStringLiteral(
            "QDialog#InfomationDialog{background-image: url(:/res/brivane/Images/WarningDlg/background.png);}"));

        verticalLayout_2 = new QVBoxLayout(InfomationDialog);
        // No spacing or margins here or in the inner layout, so the picture reaches the window's
        // edges.
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        widget = new QWidget(InfomationDialog);
        // CInformationDlg selects this widget by name to draw the cancelled notice on it, so the
        // name must stay.
        widget->setObjectName(QStringLiteral("widget"));
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        noteImageLabel = new QLabel(widget);
        noteImageLabel->setObjectName(QStringLiteral("noteImageLabel"));
        noteImageLabel->setFixedSize(354, 114);
        verticalLayout->addWidget(noteImageLabel);

        // Created without a parent; addLayout() below hands it to the vertical layout.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Hidden buttons take no room, so a lone OK sits in the middle, while Yes and No together
        // take 67 + 50 + 67 = 184 of the 354 pixels.
        horizontalLayout->setSpacing(50);
        // 5 + 23 + 5: the row fills the 33 pixels under the message area.
        horizontalLayout->setContentsMargins(0, 5, 0, 5);
        // This spacer and its twin at the end of the row share the spare width equally, which
        // centres the buttons.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        yes_btn = makeButton(widget, QStringLiteral("yes_btn"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/WarningDlg/btnYes_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/WarningDlg/btnYes_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/WarningDlg/btnYes_pressed.png);}"));
        yes_btn->setDefault(true);
        horizontalLayout->addWidget(yes_btn);
        no_btn = makeButton(widget, QStringLiteral("no_btn"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/WarningDlg/btnNo_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/WarningDlg/btnNo_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/WarningDlg/btnNo_pressed.png);}"));
        horizontalLayout->addWidget(no_btn);
        ok_btn = makeButton(widget, QStringLiteral("ok_btn"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/WarningDlg/btnOk_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/WarningDlg/btnOk_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/WarningDlg/btnOk_pressed.png);}"));
        ok_btn->setDefault(true);
        horizontalLayout->addWidget(ok_btn);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);

        verticalLayout_2->addWidget(widget);

        // Clears the window title, so a dialog that wants one has to set it after setupUi().
        retranslateUi(InfomationDialog);
        // Qt calls slots in the order they were connected, so accept() or reject() runs before any
        // click handler the dialog adds after setupUi().
        QObject::connect(yes_btn, SIGNAL(clicked()), InfomationDialog, SLOT(accept()));
        QObject::connect(no_btn, SIGNAL(clicked()), InfomationDialog, SLOT(reject()));
        QObject::connect(ok_btn, SIGNAL(clicked()), InfomationDialog, SLOT(accept()));
    }

    void retranslateUi(QDialog* InfomationDialog)
    {
        // Every text of the form is empty: the pictures carry the words.
        InfomationDialog->setWindowTitle(QString());
    }

private:
    // The buttons carry no text that could give them a width, so the size is fixed here; the style
    // sheet supplies a picture for each state.
    static QPushButton* makeButton(QWidget* parent, const QString& name, const QString& styleSheet)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setFixedSize(67, 23);
        button->setStyleSheet(styleSheet);
        return button;
    }
};

namespace Ui {
// Adds nothing of its own; it gives the form the Ui:: name that dialog classes inherit from.
class InfomationDialog : public Ui_InfomationDialog {};
} // namespace Ui

QT_END_NAMESPACE
