/*
 * Builds a fixed-size dialog out of two stacked parts: a checkable title strip and, below it, a
 * body with an editable combo box over a row of three buttons. setupUi creates the whole tree and
 * ends with retranslateUi; until it has run, every member is null. The widgets belong to their Qt
 * parents and are destroyed with the dialog, so the members are borrowed pointers that must not be
 * used after it is gone. No signal is connected here.
 */
#pragma once

// The presets panel's form, in the shape uic gives forms: every widget is a
// member named by its object name. Every text is empty: the pictures under
// ":/res/brivane/Images/ParameterSetting/" carry the words.

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

namespace Ui {

class ParameterSettingLog
{
public:
    QWidget* widget = nullptr;
    // The numbers do not follow the order on screen: horizontalLayout_3 holds the title,
    // horizontalLayout_2 the combo box and horizontalLayout the three buttons.
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* titleButton_settinglog = nullptr;
    QWidget* widget_setting = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QComboBox* comboBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* saveBtn = nullptr;
    QPushButton* removeBtn = nullptr;
    QPushButton* removeAllBtn = nullptr;

    // Call it once per dialog: a second call would add a second set of children and point the
    // members at those, while the first set stayed in the dialog. Inside the method the parameter
    // hides the class name, so ParameterSettingLog means the dialog here.
    void setupUi(QDialog* ParameterSettingLog)
    {
        const QString pictures = QStringLiteral(":/res/brivane/Images/ParameterSetting/");
        const QString background = QStringLiteral(":/res/brivane/Images/Algorightm/background.png");

        ParameterSettingLog->setObjectName(QStringLiteral("ParameterSettingLog"));
        ParameterSettingLog->setFixedSize(251, 130);
        ParameterSettingLog->setModal(false);
        ParameterSettingLog->setWindowOpacity(1.0);
        ParameterSettingLog->setSizeGripEnabled(false);
        // The selector keeps the background off the children, which are
        // transparent over it.
        ParameterSettingLog->setStyleSheet(
            QStringLiteral("#ParameterSettingLog{border:none; background-image: url(%1);}").arg(background));

        // The dialog has no layout of its own. Title and body are placed by setGeometry, which
        // holds only because the dialog's size is fixed; a change of the title's height has to be
        // carried over to the body's top by hand.
        widget = new QWidget(ParameterSettingLog);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setGeometry(0, 0, 251, 42);
        horizontalLayout_3 = new QHBoxLayout(widget);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        // Without margins and spacing the 251 by 42 button fills the strip exactly; the style's
        // default margins would leave less room than its minimum size asks for.
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);

        titleButton_settinglog = new QPushButton(widget);
        titleButton_settinglog->setObjectName(QStringLiteral("titleButton_settinglog"));
        QSizePolicy titlePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        titlePolicy.setHorizontalStretch(1);
        titleButton_settinglog->setSizePolicy(titlePolicy);
        titleButton_settinglog->setMinimumSize(251, 42);
        titleButton_settinglog->setMaximumHeight(42);
        titleButton_settinglog->setCheckable(true);
        // A click on the title leaves the keyboard focus where it was, for instance in the combo
        // box while a name is being typed.
        titleButton_settinglog->setFocusPolicy(Qt::NoFocus);
        // One arg call fills all three places, since it replaces every %1. The rules weigh the
        // same, so the later one wins: a checked title keeps its checked picture under the mouse.
        titleButton_settinglog->setStyleSheet(
            QStringLiteral("QPushButton{font: 75 12pt \"Arial\"; color: rgb(180, 180, 180); border:none;"
                           " background-image: url(%1parameterSettingLog_default.png);}"
                           "QPushButton:hover{background-image: url(%1parameterSettingLog_hover.png);}"
                           "QPushButton:checked{background-image: url(%1parameterSettingLog_checked.png);}")
                .arg(pictures));
        horizontalLayout_3->addWidget(titleButton_settinglog);

        widget_setting = new QWidget(ParameterSettingLog);
        widget_setting->setObjectName(QStringLiteral("widget_setting"));
        // The title covers rows 0 to 41, so starting at 43 leaves one row of background between
        // the two.
        widget_setting->setGeometry(0, 43, 251, 91);
        widget_setting->setFixedWidth(251);
        verticalLayout = new QVBoxLayout(widget_setting);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(10);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        // Only the top margin is set; -1 leaves a side to Qt's own default.
        horizontalLayout_2->setContentsMargins(-1, 0, -1, -1);
        comboBox = new QComboBox(widget_setting);
        comboBox->setObjectName(QStringLiteral("comboBox"));
        comboBox->setFixedSize(208, 27);
        // A name can be typed as well as picked. No validator is set here, so the text may be
        // anything; PresetFile::isValidName holds the rule for names.
        comboBox->setEditable(true);
        comboBox->setFrame(false);
        comboBox->setFocusPolicy(Qt::StrongFocus);
        // The style sheet below names the same font and takes precedence over setFont, so a change
        // of font has to be made there too.
        comboBox->setFont(QFont(QStringLiteral("Arial"), 9));
        // The arrow is drawn as the picture of the 28 by 27 drop-down area, as high as the box
        // itself. The inner down-arrow is switched off so that no second arrow appears on top of
        // it.
        comboBox->setStyleSheet(
            QStringLiteral("QComboBox{padding-left: 3px; font: 9pt \"Arial\"; color: rgb(190, 190, 190);"
                           " border-image: url(%1down_combox.png);}"
                           "QComboBox:on{border-image: url(%1down_combox.png);}"
                           "QComboBox:disabled{color: rgb(100, 100, 100); border-image: url(%1down_combox_disabled.png);}"
                           "QComboBox::drop-down{width: 28px; height: 27px; border:none;"
                           " image: url(%1down_arrow.png);}"
                           "QComboBox::drop-down:on{image: url(%1down_arrow.png);}"
                           "QComboBox::drop-down:disabled{image: url(%1down_arrow_disabled.png);}"
                           "QComboBox::down-arrow{image: none; border:none;}")
                .arg(pictures));
        horizontalLayout_2->addWidget(comboBox);
        verticalLayout->addLayout(horizontalLayout_2);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Resource paths are case-sensitive, and the pressed pictures start with a capital where
        // the others do not, so the names have to be kept letter for letter.
        saveBtn = makeButton(widget_setting, "saveBtn", 57, 12, pictures, "save_default", "save_hover",
                             "Save_pressed", "save_disabled");
        removeBtn = makeButton(widget_setting, "removeBtn", 57, 12, pictures, "remove_default", "remove_hover",
                               "Remove_pressed", "remove_disabled");
        removeAllBtn = makeButton(widget_setting, "removeAllBtn", 75, 10, pictures, "removeAll_default",
                                  "removeAll_hover", "RemoveAll_pressed", "removeAll_disabled");
        horizontalLayout->addWidget(saveBtn);
        horizontalLayout->addWidget(removeBtn);
        horizontalLayout->addWidget(removeAllBtn);
        verticalLayout->addLayout(horizontalLayout);

        retranslateUi(ParameterSettingLog);
        // With no current entry the box starts blank. Qt makes the first item current when items
        // are added to an empty box, so code that fills the list and wants it blank must set -1
        // again.
        comboBox->setCurrentIndex(-1);
    }

    // Uses the title and the buttons without checking them, so it may run only after setupUi has
    // created them.
    void retranslateUi(QDialog* ParameterSettingLog)
    {
        ParameterSettingLog->setWindowTitle(QString());
        titleButton_settinglog->setText(QString());
        saveBtn->setText(QString());
        removeBtn->setText(QString());
        removeAllBtn->setText(QString());
    }

private:
    // The parent owns the button returned. The four picture names come without folder or ending:
    // for saveBtn, "%2%3.png" becomes the pictures folder followed by "save_default.png".
    static QPushButton* makeButton(QWidget* parent, const char* name, int width, int points, const QString& pictures,
                                   const char* normal, const char* hover, const char* pressed, const char* disabled)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(width, 23);
        button->setFocusPolicy(Qt::NoFocus);
        // The number goes in first and fills %1; the second arg call then fills %2 to %6 in one
        // pass, in the order of its arguments. The pressed rule stands after the hover rule
        // because the mouse is over a button while it is pressed, and the later of two equal rules
        // wins.
        button->setStyleSheet(QStringLiteral("QPushButton{font: %1pt; border:none; background-image: url(%2%3.png);}"
                                             "QPushButton:hover{background-image: url(%2%4.png);}"
                                             "QPushButton:pressed{background-image: url(%2%5.png);}"
                                             "QPushButton:disabled{background-image: url(%2%6.png);}")
                                  .arg(points)
                                  .arg(pictures, QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed),
                                       QLatin1String(disabled)));
        return button;
    }
};

} // namespace Ui

QT_END_NAMESPACE
