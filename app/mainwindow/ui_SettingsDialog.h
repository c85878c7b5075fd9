/*
 * Builds the preferences dialog: three headed groups of labelled drop-down lists above an OK and
 * Cancel row. setupUi sets the dialog's style, has makeGroup and addRow fill the groups, lets
 * retranslateUi supply the texts and items, and only then measures the labels to line the lists
 * up. The widgets belong to the dialog through their parents and the layouts place them, so the
 * public pointers own nothing. The form neither loads nor saves a preference: it selects the first
 * item of each list, and the two buttons just end the dialog as accepted or rejected.
 */
#pragma once

// The preferences dialog's form, written by hand in the shape uic gives forms
// (object names are what windows and tests look widgets up by).

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_SettingsDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    // The first group, with label_2 as heading, label beside qualityComboBox and label_8 beside
    // cbSetPrecisionMode. The label numbers do not follow the order on screen.
    QWidget* widget = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label = nullptr;
    QComboBox* qualityComboBox = nullptr;
    QLabel* label_8 = nullptr;
    QComboBox* cbSetPrecisionMode = nullptr;
    // The second group, with label_3 as heading, label_4 beside colorSpaceComboBox and label_5
    // beside intentComboBox.
    QWidget* widget_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;
    QComboBox* colorSpaceComboBox = nullptr;
    QLabel* label_5 = nullptr;
    QComboBox* intentComboBox = nullptr;
    // The third group, with label_7 as heading over a single row, label_6 beside startupComboBox.
    QWidget* widget_3 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_6 = nullptr;
    QComboBox* startupComboBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    void setupUi(QDialog* SettingsDialog)
    {
        // The QDialog#SettingsDialog rule below matches by this name; a dialog named otherwise
        // beforehand keeps its name and goes without that rule's background and borders.
        if (SettingsDialog->objectName().isEmpty())
            SettingsDialog->setObjectName(QStringLiteral("SettingsDialog"));
        SettingsDialog->setFixedSize(349, 327);
        QFont base;
        base.setFamily(QStringLiteral("Lucida Grande"));
        base.setPointSize(12);
        SettingsDialog->setFont(base);
        // Set on the dialog, the QComboBox rules reach the lists in all groups. The popup is a
        // separate item view and needs its own rule to match, and :on applies while the popup is
        // open. The rules name a font family but no size, so the size still comes from the font
        // addRow sets.
        SettingsDialog->setStyleSheet(QStringLiteral(
            "QDialog#SettingsDialog{background-color: rgb(81, 81, 81);"
            " background-image: url(:/res/brivane/Images/ToolBar/setting_background.png);"
            " background-repeat: no-repeat;"
            " border-left: 1px solid black; border-right: 1px solid black; border-bottom: 1px solid black;"
            " padding-left: 1px; padding-top: 1px;}"
            "QComboBox{font-family: Arial; color: rgb(255, 255, 255); background-color: rgb(88, 88, 88);"
            " border: 1px solid black; padding: 1px 4px; selection-background-color: rgb(159, 159, 88);}"
            "QComboBox::drop-down{width: 24px; height: 25px; border: none; background-color: rgb(255, 255, 255);}"
            "QComboBox::down-arrow{width: 24px; height: 25px;"
            " image: url(:/res/brivane/Images/ToolBar/setting_down_arrow.png);}"
            "QComboBox::down-arrow:on{image: url(:/res/brivane/Images/ToolBar/tool_down_arrow_pressed.png);}"
            "QComboBox QAbstractItemView{font-family: Arial; color: rgb(255, 255, 255);"
            " background-color: rgb(88, 88, 88); border: 1px solid black;"
            " selection-background-color: rgb(159, 159, 88); selection-color: rgb(255, 255, 255);}"));

        verticalLayout = new QVBoxLayout(SettingsDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        // A narrow right margin: with a wide sans-serif standing in for Arial the
        // longest label ("Rendering Intent:") and a list of its least width
        // need nearly the whole row.
        verticalLayout->setContentsMargins(15, 30, 5, 14);

        // makeGroup has to come before the addRow calls that fill the group, and rows appear in
        // the order of those calls. The heading and list pointers are set through the addresses
        // passed in.
        widget = makeGroup(SettingsDialog, QStringLiteral("widget"), 61, &label_2, QStringLiteral("label_2"));
        label = addRow(widget, QStringLiteral("label"), &qualityComboBox, QStringLiteral("qualityComboBox"));
        label_8 = addRow(widget, QStringLiteral("label_8"), &cbSetPrecisionMode, QStringLiteral("cbSetPrecisionMode"));
        verticalLayout->addWidget(widget);

        widget_2 = makeGroup(SettingsDialog, QStringLiteral("widget_2"), 90, &label_3, QStringLiteral("label_3"));
        label_4 = addRow(widget_2, QStringLiteral("label_4"), &colorSpaceComboBox, QStringLiteral("colorSpaceComboBox"));
        label_5 = addRow(widget_2, QStringLiteral("label_5"), &intentComboBox, QStringLiteral("intentComboBox"));
        verticalLayout->addWidget(widget_2);

        widget_3 = makeGroup(SettingsDialog, QStringLiteral("widget_3"), 61, &label_7, QStringLiteral("label_7"));
        label_6 = addRow(widget_3, QStringLiteral("label_6"), &startupComboBox, QStringLiteral("startupComboBox"));
        verticalLayout->addWidget(widget_3);

        // Spare height goes above the button row, which keeps the buttons at the bottom of the
        // fixed-size window.
        verticalLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(12);
        // This spacer and its twin after the Cancel button grow equally and so centre the pair.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = makeButton(SettingsDialog, QStringLiteral("okButton"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/ToolBar/ok.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/ToolBar/ok_pressed.png);}"));
        // Enter clicks the default button, which gives OK a keyboard route although makeButton
        // takes both buttons out of the Tab order.
        okButton->setDefault(true);
        horizontalLayout->addWidget(okButton);
        cancelButton = makeButton(SettingsDialog, QStringLiteral("cancelButton"), QStringLiteral(
            "QPushButton{border:none; background-image: url(:/res/brivane/Images/ToolBar/Cancel.png);}"
            "QPushButton:pressed{background-image: url(:/res/brivane/Images/ToolBar/Cancel_pressed.png);}"));
        horizontalLayout->addWidget(cancelButton);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);

        // Must follow the creation of every label and list it fills, and precede the measuring
        // below: until now the labels are empty and their size hints say nothing about the final
        // texts.
        retranslateUi(SettingsDialog);
        // One column for the row labels of all three groups, at least 100
        // pixels and as wide as the widest text, so the lists line up.
        int labelWidth = 100;
        // The hints are compared first and applied in a second pass, so all five labels get the
        // same width: a widest hint of 104 gives 104, one of 80 leaves 100. There is room for 110,
        // as the row has 349 - 15 - 5 = 329 pixels, less 4 of spacing and 215 for the list's least
        // width.
        for (QLabel* rowLabel : {label, label_8, label_4, label_5, label_6})
            labelWidth = qMax(labelWidth, rowLabel->sizeHint().width());
        for (QLabel* rowLabel : {label, label_8, label_4, label_5, label_6})
            rowLabel->setMinimumWidth(labelWidth);
        // accept() and reject() are virtual, so a dialog class that overrides them, for instance
        // to save the choices first, is still reached through these connections.
        QObject::connect(okButton, SIGNAL(clicked()), SettingsDialog, SLOT(accept()));
        QObject::connect(cancelButton, SIGNAL(clicked()), SettingsDialog, SLOT(reject()));
    }

    // Needs the widgets of setupUi, and may run again after a language change because fill keeps
    // the selections.
    void retranslateUi(QDialog* SettingsDialog)
    {
        SettingsDialog->setWindowTitle(QCoreApplication::translate("SettingsDialog", "Preferences"));
        label_2->setText(QCoreApplication::translate("SettingsDialog", "Save File Format"));
        label->setText(QCoreApplication::translate("SettingsDialog", "JPEG Quality:"));
        // Selections are carried over by index, so the items must keep their order and number in
        // each language. Code that reads currentIndex() depends on the same order: 0 is Low, 1 is
        // Middle, 2 is High.
        fill(qualityComboBox, {
            QCoreApplication::translate("SettingsDialog", "Low"),
            QCoreApplication::translate("SettingsDialog", "Middle"),
            QCoreApplication::translate("SettingsDialog", "High")});
        label_8->setText(QCoreApplication::translate("SettingsDialog", "Precision:"));
        fill(cbSetPrecisionMode, {
            QCoreApplication::translate("SettingsDialog", "Full Size"),
            QCoreApplication::translate("SettingsDialog", "Preview Size")});
        label_3->setText(QCoreApplication::translate("SettingsDialog", "Color Management"));
        label_4->setText(QCoreApplication::translate("SettingsDialog", "Working Profile:"));
        fill(colorSpaceComboBox, {
            QCoreApplication::translate("SettingsDialog", "sRGB"),
            QCoreApplication::translate("SettingsDialog", "Adobe RGB"),
            QCoreApplication::translate("SettingsDialog", "ProPhoto")});
        label_5->setText(QCoreApplication::translate("SettingsDialog", "Rendering Intent:"));
        fill(intentComboBox, {
            QCoreApplication::translate("SettingsDialog", "Perceptual"),
            QCoreApplication::translate("SettingsDialog", "Relative Colorimetric"),
            QCoreApplication::translate("SettingsDialog", "Saturation"),
            QCoreApplication::translate("SettingsDialog", "Absolute Colorimetric")});
        label_7->setText(QCoreApplication::translate("SettingsDialog", "Interface launch"));
        label_6->setText(QCoreApplication::translate("SettingsDialog", "On Startup:"));
        fill(startupComboBox, {
            QCoreApplication::translate("SettingsDialog", "Show Welcome"),
            QCoreApplication::translate("SettingsDialog", "Do Nothing")});
    }

    // Sets the items' texts, keeping the current index (a language change
    // retranslates a filled list).
    static void fill(QComboBox* list, const QStringList& items)
    {
        // Read before clear(), which resets the index to -1. With High selected the index goes
        // from 2 to -1, then to 0 as items arrive, and back to 2. A new, empty list starts at -1
        // and ends at 0.
        const int current = list->currentIndex();
        // This also drops data attached to the items, and slots connected to currentIndexChanged
        // hear of the changes in between, not just the final one.
        list->clear();
        list->addItems(items);
        list->setCurrentIndex(current < 0 ? 0 : current);
    }

    // A group: a heading over its rows.
    static QWidget* makeGroup(QWidget* parent, const QString& name, int height, QLabel** heading,
                              const QString& headingName)
    {
        auto* group = new QWidget(parent);
        group->setObjectName(name);
        // The height is a lower limit, not a fixed size; the group may be given more.
        group->setMinimumSize(306, height);
        auto* layout = new QVBoxLayout(group);
        layout->setSpacing(4);
        layout->setContentsMargins(0, 0, 0, 0);
        *heading = new QLabel(group);
        (*heading)->setObjectName(headingName);
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(11);
        (*heading)->setFont(font);
        (*heading)->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
        layout->addWidget(*heading);
        // Takes up the group's spare height so that the rows stay close under the heading. addRow
        // counts on this stretch being the last item.
        layout->addStretch(1);
        return group;
    }

    // A row of a group: a right-aligned label and its list, kept above the
    // group's closing stretch.
    static QLabel* addRow(QWidget* group, const QString& labelName, QComboBox** list, const QString& listName)
    {
        // The cast is unchecked, so group must come from makeGroup, whose layout is a QVBoxLayout.
        // A widget without a layout would give a null pointer here.
        auto* groupLayout = static_cast<QVBoxLayout*>(group->layout());
        // The row has no parent until insertLayout hands it to the group's layout; the label and
        // the list are children of the group from the start.
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        auto* label = new QLabel(group);
        label->setObjectName(labelName);
        QFont font;
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(8);
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only a starting value, since setupUi raises it for all rows together once the texts are
        // known.
        label->setMinimumWidth(100);
        row->addWidget(label);
        *list = new QComboBox(group);
        (*list)->setObjectName(listName);
        (*list)->setMinimumSize(215, 25);
        // The list takes the row's width left of its label; its least width
        // is the form's, not its longest item's.
        (*list)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        (*list)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        (*list)->setMinimumContentsLength(1);
        // 10 points rather than the dialog's 12: "Absolute Colorimetric" then
        // fits beside the drop-down button.
        QFont listFont;
        listFont.setFamily(QStringLiteral("Arial"));
        listFont.setPointSize(10);
        (*list)->setFont(listFont);
        row->addWidget(*list);
        // Inserts just before the stretch. In a new group the heading is item 0 and the stretch
        // item 1, so the first row goes in at 2 - 1 = 1; the second then goes in at 3 - 1 = 2,
        // below the first.
        groupLayout->insertLayout(groupLayout->count() - 1, row);
        return label;
    }

    // The button gets no text, as its picture carries the caption. A background-image is not
    // scaled, so 99 x 28 should stay the size of the pictures.
    static QPushButton* makeButton(QWidget* parent, const QString& name, const QString& styleSheet)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setFixedSize(99, 28);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(styleSheet);
        return button;
    }
};

namespace Ui {
// Lets the form be called Ui::SettingsDialog beside a dialog class of the same name outside the
// namespace.
class SettingsDialog : public Ui_SettingsDialog {};
} // namespace Ui

QT_END_NAMESPACE
