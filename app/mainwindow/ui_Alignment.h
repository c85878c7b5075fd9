/*
 * Lays out a fixed-size dialog with a heading, two picture check boxes and a row of two picture
 * buttons. setupUi builds nested layouts from the outside in, gets the check boxes and buttons
 * from the two private helpers, and then has retranslateUi set the window title and heading. The
 * dialog owns the widgets, and the members only point at them, so they are null before setupUi and
 * dangle once the dialog is gone. Cancelling is wired up here; accepting, and reading the check
 * boxes, is left to the class that uses the form.
 */
#pragma once

// The merge options dialog's form, written by hand in the shape uic gives
// forms (object names are what windows and tests look widgets up by).

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QT_BEGIN_NAMESPACE

class Ui_Alignment
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* selectImageNum = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* alignmentCheckBox = nullptr;
    QCheckBox* deghostingCheckBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_2 = nullptr;

    void setupUi(QDialog* Alignment)
    {
        // The name matters beyond lookup: the dialog's style sheet selects on #Alignment, so a
        // caller that sets another name first loses the background.
        if (Alignment->objectName().isEmpty())
            Alignment->setObjectName(QStringLiteral("Alignment"));
        // Equal minimum and maximum sizes are what stop the user from resizing; resize alone would
        // only set the starting size. A widget added to the form has to fit in these 173 pixels of
        // height.
        Alignment->resize(279, 173);
        Alignment->setMinimumSize(279, 173);
        Alignment->setMaximumSize(279, 173);
        Alignment->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setStyleStrategy(QFont::PreferAntialias);
        Alignment->setFont(font);
        Alignment->setWindowIcon(QIcon(QStringLiteral(":/res/brivane/Images/Other/brivane.ico")));
        Alignment->setWindowOpacity(1.0);
        Alignment->setStyleSheet(QStringLiteral(
            "QDialog#Alignment{background-color: rgb(50, 50, 50);"
            " background-image: url(:/res/brivane/Images/Alignment/align_background.png);}"));

        // Given the dialog in its constructor, this layout becomes the dialog's own. The layouts
        // below are made without a parent and get one through addLayout, which also hands over
        // their ownership.
        verticalLayout_2 = new QVBoxLayout(Alignment);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        // The zero also reaches verticalLayout_3, which sets no spacing itself and so inherits its
        // parent layout's.
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        // -1 leaves a side at its default, and for a layout nested in another layout that default
        // is 0, not the style's margin. Counting the check boxes at 18 pixels each, the fixed
        // heights are 20 here, 15 above the heading, 18 + 9 + 18 = 45 for the boxes and 10 + 28 +
        // 10 = 48 for the buttons. That is 128 of 173, which leaves 45 for the heading.
        verticalLayout_3->setContentsMargins(-1, 20, -1, -1);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(90, 15, -1, 0);
        selectImageNum = new QLabel(Alignment);
        selectImageNum->setObjectName(QStringLiteral("selectImageNum"));
        selectImageNum->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QFont headingFont;
        headingFont.setFamily(QStringLiteral("Arial"));
        headingFont.setPointSize(12);
        headingFont.setBold(true);
        // 75 is the value of QFont::Bold on the 0 to 99 weight scale, so this agrees with setBold
        // above. Code that changes one of the two calls should change the other, since the later
        // call decides.
        headingFont.setWeight(75);
        selectImageNum->setFont(headingFont);
        selectImageNum->setStyleSheet(QStringLiteral("color: rgb(184, 184, 184);"));
        horizontalLayout_2->addWidget(selectImageNum);
        verticalLayout_3->addLayout(horizontalLayout_2);

        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(9);
        // The 80 pixel indent puts the 140 pixel indicators between x = 80 and x = 220 of the 279
        // pixel dialog.
        verticalLayout->setContentsMargins(80, 0, -1, 0);
        // The pressed rules come after the hover rules because a box under the mouse button is
        // normally hovered as well. Between rules of equal weight the later one wins, so a press
        // goes back to the default picture.
        alignmentCheckBox = makeCheckBox(Alignment, QStringLiteral("alignmentCheckBox"), QStringLiteral(
            "QCheckBox::indicator:unchecked{image: url(:/res/brivane/Images/Alignment/AlignmentOff_default.png);}"
            "QCheckBox::indicator:unchecked:hover{image: url(:/res/brivane/Images/Alignment/AlignmentOff_hover.png);}"
            "QCheckBox::indicator:unchecked:pressed{image: url(:/res/brivane/Images/Alignment/AlignmentOff_default.png);}"
            "QCheckBox::indicator:checked{image: url(:/res/brivane/Images/Alignment/AlignmentOn_default.png);}"
            "QCheckBox::indicator:checked:hover{image: url(:/res/brivane/Images/Alignment/AlignmentOn_hover.png);}"
            "QCheckBox::indicator:checked:pressed{image: url(:/res/brivane/Images/Alignment/AlignmentOn_default.png);}"));
        // Alignment starts ticked, while the deghosting box below keeps the unticked state a new
        // QCheckBox has. Nothing can be connected to the box yet, so no toggled slot runs for this
        // change.
        alignmentCheckBox->setChecked(true);
        verticalLayout->addWidget(alignmentCheckBox);
        deghostingCheckBox = makeCheckBox(Alignment, QStringLiteral("deghostingCheckBox"), QStringLiteral(
            "QCheckBox::indicator:unchecked{image: url(:/res/brivane/Images/Alignment/GhostOff_default.png);}"
            "QCheckBox::indicator:unchecked:hover{image: url(:/res/brivane/Images/Alignment/GhostOff_hover.png);}"
            "QCheckBox::indicator:unchecked:pressed{image: url(:/res/brivane/Images/Alignment/GhostOff_default.png);}"
            "QCheckBox::indicator:checked{image: url(:/res/brivane/Images/Alignment/GhostOn_default.png);}"
            "QCheckBox::indicator:checked:hover{image: url(:/res/brivane/Images/Alignment/GhostOn_hover.png);}"
            "QCheckBox::indicator:checked:pressed{image: url(:/res/brivane/Images/Alignment/GhostOn_default.png);}"));
        verticalLayout->addWidget(deghostingCheckBox);
        verticalLayout_3->addLayout(verticalLayout);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        // There are no spacers in this row. The two 99 pixel buttons leave 279 - 198 = 81 pixels,
        // which the layout shares out as gaps around them.
        horizontalLayout->setContentsMargins(-1, 10, -1, 10);
        pushButton = makeButton(Alignment, QStringLiteral("pushButton"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/ToolBar/ok.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/ToolBar/ok_pressed.png);}"));
        horizontalLayout->addWidget(pushButton);
        // Unlike pushButton, this one has a picture for the disabled state, so it can be switched
        // off and look it.
        pushButton_2 = makeButton(Alignment, QStringLiteral("pushButton_2"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/ToolBar/Cancel.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/ToolBar/Cancel_pressed.png);}"
            "QPushButton:disabled{background-image: url(:/res/brivane/Images/ToolBar/Cancel_disabled.png);}"));
        horizontalLayout->addWidget(pushButton_2);
        verticalLayout_3->addLayout(horizontalLayout);

        verticalLayout_2->addLayout(verticalLayout_3);

        retranslateUi(Alignment);
        // Only pushButton_2 gets a connection. A click on pushButton does nothing until the window
        // using the form connects it, and that is also the place to read the two check boxes.
        QObject::connect(pushButton_2, SIGNAL(clicked()), Alignment, SLOT(reject()));
    }

    void retranslateUi(QDialog* Alignment)
    {
        Alignment->setWindowTitle(QCoreApplication::translate("Alignment", "Merge"));
        // The 3 is part of the literal text. A window that shows another number sets the label
        // itself, and has to do so again after each call of retranslateUi, which puts this text
        // back.
        selectImageNum->setText(QCoreApplication::translate("Alignment", "Select 3 images"));
    }

private:
    // A picture check box: the 140 x 18 indicator pictures carry the caption;
    // pressed looks like the state it is in.
    static QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& styleSheet)
    {
        auto* box = new QCheckBox(parent);
        box->setObjectName(name);
        // Both parts go into a single call because setStyleSheet replaces the earlier sheet
        // instead of adding to it. The common part stands first, so the caller's rules can
        // override it.
        box->setStyleSheet(QStringLiteral("QCheckBox{spacing: 5px;}"
                                          "QCheckBox::indicator{width: 140px; height: 18px;}")
                           + styleSheet);
        return box;
    }

    static QPushButton* makeButton(QWidget* parent, const QString& name, const QString& styleSheet)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setFixedSize(99, 28);
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(9);
        font.setStyleStrategy(QFont::PreferAntialias);
        button->setFont(font);
        // Neither Tab nor a click moves the keyboard focus to these buttons, so it can stay on the
        // check boxes.
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(styleSheet);
        return button;
    }
};

namespace Ui {
// Lets a window write Ui::Alignment for the form while its own class is also called Alignment,
// outside the namespace.
class Alignment : public Ui_Alignment {};
} // namespace Ui

QT_END_NAMESPACE
