/*
 * Shows a picture with three picture buttons under it, in a dialog of fixed size. setupUi stacks
 * the message label over a centred button row, makes the buttons through makeButton and connects
 * only the third one, to reject(). What btn_Yes and btn_No do, and how the answer gets back to the
 * caller, is up to the class that uses the form. retranslateUi has just the window title to set,
 * as the other words are inside the pictures.
 */
#pragma once

// The save-changes question's form, written by hand in the shape uic gives
// forms (object names are what windows and tests look widgets up by).

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

QT_BEGIN_NAMESPACE

class Ui_IsSave
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QPushButton* btn_Yes = nullptr;
    QPushButton* btn_No = nullptr;
    QPushButton* pushButton_3 = nullptr;

    void setupUi(QDialog* IsSave)
    {
        // Keeps a name the caller has set, but the background rule below matches only a dialog
        // named IsSave.
        if (IsSave->objectName().isEmpty())
            IsSave->setObjectName(QStringLiteral("IsSave"));
        // The height is the sum of two parts, 114 for the message label and 33 for the button row.
        // Changing one of them means changing this number too.
        IsSave->setFixedSize(354, 147);
        IsSave->setStyleSheet(QStringLiteral(
            "QDialog#IsSave{background-image: url(:/res/brivane/Images/WarningDlg/background.png);}"));

        verticalLayout = new QVBoxLayout(IsSave);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        label = new QLabel(IsSave);
        label->setObjectName(QStringLiteral("label"));
        // The label holds no text: its picture is a style sheet background, which adds nothing to
        // the size hint. Without the fixed size the layout would give it the wrong height and cut
        // the picture.
        label->setFixedSize(354, 114);
        label->setStyleSheet(QStringLiteral(
            "QLabel#label{background-image: url(:/res/brivane/Images/WarningDlg/warning_save.png);}"));
        verticalLayout->addWidget(label);

        horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        horizontalLayout_5->setSpacing(9);
        // 5 + 23 + 5: the row fills the 33 pixels under the message area, which
        // keeps the message area at the top (without these margins the
        // layout spreads the spare height above it too).
        horizontalLayout_5->setContentsMargins(0, 5, 0, 5);
        // This spacer and its twin at the end of the row grow equally and keep the buttons
        // centred. Three buttons and two gaps take 3 x 67 + 2 x 9 = 219 pixels, which leaves 135
        // of 354, or about 67 on each side.
        horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btn_Yes = makeButton(IsSave, QStringLiteral("btn_Yes"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/WarningDlg/btnYes_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/WarningDlg/btnYes_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/WarningDlg/btnYes_pressed.png);}"));
        // The buttons take no focus, so the default mark is what lets the Enter key answer, and it
        // answers with btn_Yes.
        btn_Yes->setDefault(true);
        horizontalLayout_5->addWidget(btn_Yes);
        btn_No = makeButton(IsSave, QStringLiteral("btn_No"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/WarningDlg/btnNo_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/WarningDlg/btnNo_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/WarningDlg/btnNo_pressed.png);}"));
        horizontalLayout_5->addWidget(btn_No);
        pushButton_3 = makeButton(IsSave, QStringLiteral("pushButton_3"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/WarningDlg/btnCacel_default.png);}"
            "QPushButton:hover{background-image: url(:/res/brivane/Images/WarningDlg/btnCacel_hover.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/WarningDlg/btnCacel_pressed.png);}"));
        horizontalLayout_5->addWidget(pushButton_3);
        horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout_5);

        retranslateUi(IsSave);
        // QDialog also ends in reject() on Esc and when its window is closed, so those count as
        // this button. btn_Yes and btn_No have to be connected by the user of the form, with
        // results that can be told apart from Rejected.
        QObject::connect(pushButton_3, SIGNAL(clicked()), IsSave, SLOT(reject()));
    }

    void retranslateUi(QDialog* IsSave)
    {
        IsSave->setWindowTitle(QCoreApplication::translate("IsSave", "Save Changes"));
    }

private:
    // Picture buttons: the pictures carry the words.
    static QPushButton* makeButton(QWidget* parent, const QString& name, const QString& styleSheet)
    {
        // The button belongs to the parent, and the returned pointer is only for reaching it. It
        // has no position yet: the caller must add it to a layout.
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setFixedSize(67, 23);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(styleSheet);
        return button;
    }
};

namespace Ui {
class IsSave : public Ui_IsSave {};
} // namespace Ui

QT_END_NAMESPACE
