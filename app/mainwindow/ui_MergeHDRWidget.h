/*
 * Builds the dialog in which images are gathered for an HDR merge: a file list, the buttons around
 * it, two options and a status line. setupUi creates each widget as a child of the dialog, so the
 * dialog deletes them and the public pointers merely refer to them. The private helpers turn a
 * name, a rectangle and a style sheet into a finished button or check box, so one look is kept in
 * one place. No signal is connected here and no choice is read or stored; whoever uses the form
 * connects to the widgets after setupUi has returned, since the pointers are null before that.
 */
#pragma once

// The merge source picker's form, written by hand in the shape uic gives
// forms (object names are what the picker and tests look widgets up by).
// Every position is absolute in a window of fixed size 555 x 298; the
// background picture carries every caption, so the buttons, both check boxes
// and the wait label have empty texts.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// Places the form in Qt's own namespace when Qt was built with one, and expands to nothing
// otherwise; QT_END_NAMESPACE at the bottom must stay paired with it.
QT_BEGIN_NAMESPACE

class Ui_MergeHDRWidget
{
public:
    QListWidget* fileNamesListWidget = nullptr;
    QPushButton* selectImagePushButton = nullptr;
    QPushButton* PushButton_addimage = nullptr;
    QPushButton* removeImagesPushButton = nullptr;
    QPushButton* clearAllPushButton = nullptr;
    QCheckBox* alignmentCheckBox = nullptr;
    QCheckBox* deghostingCheckBox = nullptr;
    // Holds no text after setupUi, which gives it only a place, a font and a colour, so it is
    // invisible until a caller sets a text.
    QLabel* waitInfo = nullptr;
    QPushButton* startMergeHDRPushButton = nullptr;
    QPushButton* cancelMergeHDR_Btn = nullptr;

    // Call this once per dialog. A second call would put a second set of widgets on top of the
    // first and move the pointers to the new set.
    void setupUi(QDialog* MergeHDRWidget)
    {
        // The name is also the id in the style sheet's QDialog#MergeHDRWidget rule. A dialog that
        // already has another name keeps it, and the background rule then does not match it.
        if (MergeHDRWidget->objectName().isEmpty())
            MergeHDRWidget->setObjectName(QStringLiteral("MergeHDRWidget"));
        MergeHDRWidget->resize(555, 298);
        // Equal minimum and maximum sizes keep the window from being resized. That matters because
        // no layout exists: the children would stay put while the window around them changed.
        MergeHDRWidget->setMinimumSize(555, 298);
        MergeHDRWidget->setMaximumSize(555, 298);
        MergeHDRWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        MergeHDRWidget->setWindowOpacity(1.0);
        MergeHDRWidget->setStyleSheet(QStringLiteral(
            "QDialog#MergeHDRWidget{background-color: rgb(50, 50, 50);"
            " background-image: url(:/res/brivane/Images/MergeHDRWidget/BG.png);}"));

        fileNamesListWidget = new QListWidget(MergeHDRWidget);
        fileNamesListWidget->setObjectName(QStringLiteral("fileNamesListWidget"));
        // The list spans x 20 to 454 and y 79 to 204, which leaves 12 pixels before the button
        // column at x 466.
        fileNamesListWidget->setGeometry(20, 79, 434, 125);
        fileNamesListWidget->setFixedSize(434, 125);
        fileNamesListWidget->setFont(arial(10));
        fileNamesListWidget->setStyleSheet(QStringLiteral(
            "QListWidget{background-color: rgb(45, 45, 45); color: rgb(255, 255, 0); border: none;}"
            "QListWidget:hover{color: rgb(255, 255, 255);}"));
        // With both bars hidden, rows beyond the 125 pixel height are reached by the mouse wheel
        // or the arrow keys.
        fileNamesListWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fileNamesListWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fileNamesListWidget->setMovement(QListView::Static);
        // Items are placed in ascending order as they are added, so a row number says nothing
        // about the order of adding and may shift with the next insertion. Find an item by its
        // content, not by a remembered row.
        fileNamesListWidget->setSortingEnabled(true);

        // The three buttons beside the list share x 466 and step down by 41 pixels (78, 119, 160):
        // 29 of height and 12 of gap.
        selectImagePushButton = makeButton(MergeHDRWidget, QStringLiteral("selectImagePushButton"),
                                           QRect(466, 78, 76, 29), sheet(QStringLiteral(":/res/brivane/Images/MergeHDRWidget/browse_default.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/browse_hover.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/browse_pressed.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/browse_disabled.png")));
        PushButton_addimage = makeButton(MergeHDRWidget, QStringLiteral("PushButton_addimage"),
                                         QRect(466, 119, 76, 29), sheet(QStringLiteral(":/res/brivane/Images/MergeHDRWidget/add_default.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/add_hover.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/add_pressed.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/add_disabled.png")));
        removeImagesPushButton = makeButton(MergeHDRWidget, QStringLiteral("removeImagesPushButton"),
                                            QRect(466, 160, 76, 29), sheet(QStringLiteral(":/res/brivane/Images/MergeHDRWidget/remove_default.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/remove_hover.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/remove_pressed.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/remove_disabled.png")));

        // Built by hand rather than through makeButton and sheet, because it has no hover picture
        // and sheet expects four. The settings makeButton would apply are therefore repeated here,
        // and a change there must be copied.
        clearAllPushButton = new QPushButton(MergeHDRWidget);
        clearAllPushButton->setObjectName(QStringLiteral("clearAllPushButton"));
        clearAllPushButton->setGeometry(380, 20, 76, 28);
        clearAllPushButton->setFixedSize(76, 28);
        clearAllPushButton->setFocusPolicy(Qt::NoFocus);
        clearAllPushButton->setStyleSheet(QStringLiteral(
            "QPushButton{border: none; background-image: url(:/res/brivane/Images/Alignment/ClearAll_default.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/Alignment/ClearAll_pressed.png);}"
            "QPushButton:disabled{background-image: url(:/res/brivane/Images/Alignment/ClearAll_disabled.png);}"));

        // The ticked state has a single picture, so hovering changes this box only while it is
        // unticked.
        alignmentCheckBox = makeCheckBox(MergeHDRWidget, QStringLiteral("alignmentCheckBox"),
                                         QRect(237, 224, 81, 18), QStringLiteral(
            "QCheckBox::indicator:unchecked{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox.png);}"
            "QCheckBox::indicator:unchecked:hover{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_unchecked_hover.png);}"
            "QCheckBox::indicator:checked{image: url(:/res/brivane/Images/MergeHDRWidget/checked.png);}"));
        alignmentCheckBox->setMinimumSize(18, 18);
        // The starting states are set while the form is being built, before a caller can connect
        // to the boxes through these pointers, so a slot connected later is not told of them and
        // must read isChecked().
        alignmentCheckBox->setChecked(true);
        // A ticked box under a pressed mouse button matches both the hover and the pressed rule.
        // They weigh the same, so the later one wins and pressed has to stay last.
        deghostingCheckBox = makeCheckBox(MergeHDRWidget, QStringLiteral("deghostingCheckBox"),
                                          QRect(340, 224, 61, 18), QStringLiteral(
            "QCheckBox::indicator:unchecked{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_unchecked_default.png);}"
            "QCheckBox::indicator:unchecked:hover{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_unchecked_hover.png);}"
            "QCheckBox::indicator:checked{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_default.png);}"
            "QCheckBox::indicator:checked:hover{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_hover.png);}"
            "QCheckBox::indicator:checked:pressed{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_pressed.png);}"));
        deghostingCheckBox->setChecked(false);

        waitInfo = new QLabel(MergeHDRWidget);
        waitInfo->setObjectName(QStringLiteral("waitInfo"));
        // No layout resizes the label, so it stays 191 pixels wide and cuts off a longer text
        // unless a caller widens it, which the maximum of 350 allows.
        waitInfo->setGeometry(130, 260, 191, 25);
        waitInfo->setMinimumHeight(25);
        waitInfo->setMaximumWidth(350);
        QFont waitFont = arial(9);
        waitFont.setBold(false);
        waitInfo->setFont(waitFont);
        waitInfo->setStyleSheet(QStringLiteral("color: rgb(180, 180, 180);"));
        waitInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        startMergeHDRPushButton = makeButton(MergeHDRWidget, QStringLiteral("startMergeHDRPushButton"),
                                             QRect(388, 261, 67, 23), sheet(QStringLiteral(":/res/brivane/Images/MergeHDRWidget/ok_default.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/ok_hover.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/ok_pressed.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/ok_disabled.png")));
        // Ends at x 475 + 67 = 542, the same right edge as the buttons beside the list (466 + 76).
        cancelMergeHDR_Btn = makeButton(MergeHDRWidget, QStringLiteral("cancelMergeHDR_Btn"),
                                        QRect(475, 261, 67, 23), sheet(QStringLiteral(":/res/brivane/Images/MergeHDRWidget/cancel_default.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/cancel_hover.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/cancel_pressed.png"),
              QStringLiteral(":/res/brivane/Images/MergeHDRWidget/cancel_disabled.png")));

        retranslateUi(MergeHDRWidget);
    }

    // Only the window title is text that can be translated; the other words are part of the
    // pictures. It may be called again after a language change.
    void retranslateUi(QDialog* MergeHDRWidget)
    {
        MergeHDRWidget->setWindowTitle(QCoreApplication::translate("MergeHDRWidget", "Create HDR"));
    }

private:
    // The family is a request: where Arial is not installed, Qt substitutes another font and text
    // widths change.
    static QFont arial(int points)
    {
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(points);
        return font;
    }

    // The style of a picture button: no border, one background per state
    // (a disabled button, as during a check, looks disabled).
    static QString sheet(const QString& normal, const QString& hover, const QString& pressed,
                         const QString& disabled)
    {
        // The order of the rules decides the picture. A pressed button is normally hovered too,
        // and as both rules weigh the same the later one, pressed, wins. The four-argument arg()
        // fills %1 to %4 in one pass, so a percent sign inside a path is not taken for a
        // placeholder.
        return QStringLiteral("QPushButton{border: none; background-image: url(%1);}"
                              "QPushButton:hover{background-image: url(%2);}"
                              "QPushButton:pressed{background-image: url(%3);}"
                              "QPushButton:disabled{background-image: url(%4);}")
            .arg(normal, hover, pressed, disabled);
    }

    // The rectangle should have the size of the picture, because a style sheet's background-image
    // is not scaled: a larger button would repeat it and a smaller one would crop it. Without a
    // focus policy the button is left out of the Tab order.
    static QPushButton* makeButton(QWidget* parent, const QString& name, const QRect& geometry,
                                   const QString& styleSheet)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setGeometry(geometry);
        button->setFixedSize(geometry.size());
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(styleSheet);
        return button;
    }

    static QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QRect& geometry,
                                   const QString& styleSheet)
    {
        auto* box = new QCheckBox(parent);
        box->setObjectName(name);
        box->setGeometry(geometry);
        QFont font = arial(9);
        box->setFont(font);
        // The caller's rules sit between the shared base and the disabled rules. An indicator rule
        // such as :unchecked:disabled weighs the same as :unchecked:hover, so putting the caller's
        // part last would let a hovered, disabled box light up.
        box->setStyleSheet(QStringLiteral("QCheckBox{spacing: 5px; color: rgb(255, 255, 255);}"
                                          "QCheckBox::indicator{width: 18px; height: 18px;}")
                           + styleSheet
                           // Disabled (an empty list, a running check): dimmed, last so it wins.
                           + QStringLiteral(
                               "QCheckBox:disabled{color: rgb(110, 110, 110);}"
                               "QCheckBox::indicator:unchecked:disabled{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_unchecked_disabled.png);}"
                               "QCheckBox::indicator:checked:disabled{image: url(:/res/brivane/Images/MergeHDRWidget/checkBox_checked_disabled.png);}"));
        return box;
    }
};

namespace Ui {
// Gives the form the name Ui::MergeHDRWidget, so a dialog class outside the namespace can carry
// the same name without a clash.
class MergeHDRWidget : public Ui_MergeHDRWidget {};
} // namespace Ui

QT_END_NAMESPACE
