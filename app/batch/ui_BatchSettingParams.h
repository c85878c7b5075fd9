/*
 * Builds the batch settings dialog: a header, a scrolling column of slider rows and three buttons
 * at the bottom. setupUi creates the scroll area's contents and contentsLayout first, because
 * makeSection and makePicture append to them; the order of these calls is the order on screen.
 * addRow then fills a section with a name, a slider and a number field and hands the three back
 * through pointers to the members. Nothing is connected here, so linking sliders, fields and
 * buttons is left to the dialog. The ranges, first values and page steps of the thirteen sliders
 * stand in the addRow calls.
 */
#pragma once

// The batch settings dialog's form, written by hand in the shape uic gives
// forms (object names are what the dialog, the job writer and tests look
// widgets up by).

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

QT_BEGIN_NAMESPACE

class Ui_BatchSettingParams
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_3 = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* contentsLayout = nullptr;

    // Balancer
    QWidget* widget_5 = nullptr;
    // The section numbers do not follow the slider numbers: widget_5 holds horizontalSlider and
    // horizontalSlider_2, widget_2 holds sliders 3 and 4, and widget_3 holds slider 5.
    QLabel* label_strength1 = nullptr;
    QSlider* horizontalSlider = nullptr;
    QLineEdit* numLabel1 = nullptr;
    QLabel* label_localLighting = nullptr;
    QSlider* horizontalSlider_2 = nullptr;
    QLineEdit* numLabel2 = nullptr;
    // Enhancer
    QWidget* widget_2 = nullptr;
    QLabel* label_strength3 = nullptr;
    QSlider* horizontalSlider_3 = nullptr;
    QLineEdit* numLabel3 = nullptr;
    QLabel* label_fillLight = nullptr;
    QSlider* horizontalSlider_4 = nullptr;
    QLineEdit* numLabel4 = nullptr;
    // Compressor
    QWidget* widget_3 = nullptr;
    QLabel* label_strength5 = nullptr;
    QSlider* horizontalSlider_5 = nullptr;
    QLineEdit* numLabel5 = nullptr;

    QLabel* line_1 = nullptr;
    QLabel* label_2 = nullptr;
    // From here on come the adjustments, which belong to no section. Their containers,
    // widget_adjustments and widget_noise, have no member and are reached by object name.
    QLabel* label_brightness = nullptr;
    QSlider* horizontalSlider_brightness = nullptr;
    QLineEdit* numLabel_brightness = nullptr;
    QLabel* label_Contrast = nullptr;
    QSlider* horizontalSlider_Contrast = nullptr;
    QLineEdit* numLabel_Contrast = nullptr;
    QLabel* label_Saturation = nullptr;
    QSlider* horizontalSlider_Saturation = nullptr;
    QLineEdit* numLabel_Saturation = nullptr;
    QLabel* label_WhitePoint = nullptr;
    // The spelling varies between batchsetting and batch_setting. Each object name repeats its
    // member name letter for letter, so a lookup by name has to use the same spelling.
    QSlider* horizontalSlider_batchsetting_WhitePoint = nullptr;
    QLineEdit* numLabel_WhitePoint = nullptr;
    QLabel* label_BlackPoint = nullptr;
    QSlider* horizontalSlider_batchsetting_BlackPoint = nullptr;
    QLineEdit* numLabel_BlackPoint = nullptr;
    QLabel* label_Temp = nullptr;
    QSlider* horizontalSlider_batch_setting_Temp = nullptr;
    QLineEdit* numLabel_batch_setting_Temp = nullptr;
    QLabel* label_Tint = nullptr;
    QSlider* horizontalSlider_batch_setting_Tint = nullptr;
    QLineEdit* numLabel_batch_setting_Tint = nullptr;

    QLabel* line_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_Noise = nullptr;
    QSlider* horizontalSlider_batchsetting_Noise = nullptr;
    QLineEdit* numLabel_Noise = nullptr;
    QLabel* line_3 = nullptr;

    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QPushButton* pushButton_3 = nullptr;

    void setupUi(QDialog* BatchSettingParams)
    {
        // The style sheet's QDialog#BatchSettingParams rule needs this name; with another name set
        // earlier, the background picture does not apply.
        if (BatchSettingParams->objectName().isEmpty())
            BatchSettingParams->setObjectName(QStringLiteral("BatchSettingParams"));
        // The width is fixed, while the height may shrink below 626. Of the full height the scroll
        // area gets 542: 626 less 39 for the header, 10 for the gap, 23 for the buttons and 12 for
        // the bottom margin.
        BatchSettingParams->setFixedWidth(234);
        BatchSettingParams->setMaximumHeight(626);
        BatchSettingParams->resize(234, 626);
        // Set on the dialog, the sheet also reaches its children. The groove's 15 pixels match the
        // slider height given in addRow. An 11-pixel handle on a 151-pixel slider travels 140
        // pixels, so on the 0 to 9000 slider one pixel is about 64 units, and exact values need
        // the keyboard or the number field.
        BatchSettingParams->setStyleSheet(
            QStringLiteral("QDialog#BatchSettingParams{background-image: url(:/res/brivane/Images/batchWidget/batchsetting/setting_BG.png);"
                           " background-repeat: no-repeat;}"
                           "QSlider::groove:horizontal{border: none; height: 15px;"
                           " background-image: url(:/res/brivane/Images/batchWidget/batchsetting/slider.png); background-repeat: no-repeat;}"
                           "QSlider::handle:horizontal{width: 11px; height: 15px;"
                           " image: url(:/res/brivane/Images/batchWidget/batchsetting/sliderhandle_default.png);}"
                           "QSlider::handle:horizontal:hover{image: url(:/res/brivane/Images/batchWidget/batchsetting/sliderhandle_hover.png);}"
                           "QSlider::handle:horizontal:pressed{image: url(:/res/brivane/Images/batchWidget/batchsetting/sliderhandle_pressed.png);}"
                           "QLineEdit{border: none; color: rgb(220, 220, 220); padding-right: 3px;"
                           " background-image: url(:/res/brivane/Images/Algorightm/editback.png);}"
                           "QLabel{color: rgb(220, 220, 220);}"));

        verticalLayout = new QVBoxLayout(BatchSettingParams);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 12);

        // Left empty here; CBatchSettingParams::setMode sets its picture. A plain label passes
        // mouse presses on to its parent, so the dialog can be dragged by the 30-pixel strip that
        // this label covers.
        label_3 = new QLabel(BatchSettingParams);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setFixedSize(234, 39);
        verticalLayout->addWidget(label_3);

        scrollArea = new QScrollArea(BatchSettingParams);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setFrameShape(QFrame::NoFrame);
        // The vertical bar appears when the rows need more height than there is. Fields stay clear
        // of it: a field ends at 12 + 151 + 6 + 41 = 210, and the 18-pixel bar starts at 234 - 18
        // = 216.
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the contents follow the viewport's width and adapt their height as sections are
        // hidden and shown; otherwise they would keep a size of their own.
        scrollArea->setWidgetResizable(true);
        scrollArea->setStyleSheet(
            QStringLiteral("QScrollArea{border: none; background: transparent;}"
                           "QScrollBar:vertical{width: 18px; margin: 18px 0 18px 0; border: none;"
                           " background-image: url(:/res/brivane/Images/Algorightm/ScrollBar/background.png);}"
                           "QScrollBar::handle:vertical{min-height: 20px; border-image: url(:/res/brivane/Images/Algorightm/ScrollBar/handle_default.png);}"
                           "QScrollBar::sub-line:vertical{height: 18px; subcontrol-position: top;"
                           " subcontrol-origin: margin; border-image: url(:/res/brivane/Images/Algorightm/ScrollBar/arrow_up.png);}"
                           "QScrollBar::add-line:vertical{height: 18px; subcontrol-position: bottom;"
                           " subcontrol-origin: margin; border-image: url(:/res/brivane/Images/Algorightm/ScrollBar/arrow_down.png);}"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background: none;}"));
        // Has no parent yet: setWidget below hands it to the scroll area, which then owns it.
        scrollAreaWidgetContents = new QWidget();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        // The selector names this one widget, since a rule without it would repeat the background
        // picture in the sections and labels inside.
        scrollAreaWidgetContents->setStyleSheet(
            QStringLiteral("QWidget#scrollAreaWidgetContents{background-image: url(:/res/brivane/Images/batchWidget/batchsetting/widget_BG.png);}"));
        contentsLayout = new QVBoxLayout(scrollAreaWidgetContents);
        contentsLayout->setObjectName(QStringLiteral("contentsLayout"));
        contentsLayout->setSpacing(0);
        contentsLayout->setContentsMargins(0, 0, 0, 0);

        // The last four arguments of addRow are minimum, maximum, first value and page step: here
        // 0 to 100, starting at 58, ten per page.
        widget_5 = makeSection(QStringLiteral("widget_5"));
        addRow(widget_5, QStringLiteral("label_strength1"), &label_strength1, QStringLiteral("horizontalSlider"),
               &horizontalSlider, QStringLiteral("numLabel1"), &numLabel1, 0, 100, 58, 10);
        addRow(widget_5, QStringLiteral("label_localLighting"), &label_localLighting,
               QStringLiteral("horizontalSlider_2"), &horizontalSlider_2, QStringLiteral("numLabel2"), &numLabel2,
               0, 100, 45, 10);
        widget_2 = makeSection(QStringLiteral("widget_2"));
        addRow(widget_2, QStringLiteral("label_strength3"), &label_strength3, QStringLiteral("horizontalSlider_3"),
               &horizontalSlider_3, QStringLiteral("numLabel3"), &numLabel3, 0, 100, 42, 10);
        addRow(widget_2, QStringLiteral("label_fillLight"), &label_fillLight, QStringLiteral("horizontalSlider_4"),
               &horizontalSlider_4, QStringLiteral("numLabel4"), &numLabel4, 0, 100, 0, 10);
        widget_3 = makeSection(QStringLiteral("widget_3"));
        addRow(widget_3, QStringLiteral("label_strength5"), &label_strength5, QStringLiteral("horizontalSlider_5"),
               &horizontalSlider_5, QStringLiteral("numLabel5"), &numLabel5, 0, 100, 58, 10);

        line_1 = makePicture(QStringLiteral("line_1"), QStringLiteral(":/res/brivane/Images/batchWidget/batchsetting/BG_line.png"), 3);
        label_2 = makePicture(QStringLiteral("label_2"),
                              QStringLiteral(":/res/brivane/Images/batchWidget/adjustmengt.png"), 30);
        QWidget* adjustments = makeSection(QStringLiteral("widget_adjustments"));
        addRow(adjustments, QStringLiteral("label_brightness"), &label_brightness,
               QStringLiteral("horizontalSlider_brightness"), &horizontalSlider_brightness,
               QStringLiteral("numLabel_brightness"), &numLabel_brightness, -150, 150, 0, 10);
        addRow(adjustments, QStringLiteral("label_Contrast"), &label_Contrast,
               QStringLiteral("horizontalSlider_Contrast"), &horizontalSlider_Contrast,
               QStringLiteral("numLabel_Contrast"), &numLabel_Contrast, -100, 100, 0, 10);
        addRow(adjustments, QStringLiteral("label_Saturation"), &label_Saturation,
               QStringLiteral("horizontalSlider_Saturation"), &horizontalSlider_Saturation,
               QStringLiteral("numLabel_Saturation"), &numLabel_Saturation, -100, 100, 0, 10);
        addRow(adjustments, QStringLiteral("label_WhitePoint"), &label_WhitePoint,
               QStringLiteral("horizontalSlider_batchsetting_WhitePoint"), &horizontalSlider_batchsetting_WhitePoint,
               QStringLiteral("numLabel_WhitePoint"), &numLabel_WhitePoint, 0, 127, 0, 10);
        addRow(adjustments, QStringLiteral("label_BlackPoint"), &label_BlackPoint,
               QStringLiteral("horizontalSlider_batchsetting_BlackPoint"), &horizontalSlider_batchsetting_BlackPoint,
               QStringLiteral("numLabel_BlackPoint"), &numLabel_BlackPoint, 0, 127, 0, 10);
        // The temperature and tint sliders have no negative values. They start in the middle of
        // the range, 4500 of 9000 and 550 of 1100, and addRow shows that start as 0 in the field.
        // Code that reads these sliders gets the raw position: 4500, not 0.
        addRow(adjustments, QStringLiteral("label_Temp"), &label_Temp,
               QStringLiteral("horizontalSlider_batch_setting_Temp"), &horizontalSlider_batch_setting_Temp,
               QStringLiteral("numLabel_batch_setting_Temp"), &numLabel_batch_setting_Temp, 0, 9000, 4500, 900);
        // The page step is a tenth of the range, as for temperature: 1100 / 10 = 110 and 9000 / 10
        // = 900.
        addRow(adjustments, QStringLiteral("label_Tint"), &label_Tint,
               QStringLiteral("horizontalSlider_batch_setting_Tint"), &horizontalSlider_batch_setting_Tint,
               QStringLiteral("numLabel_batch_setting_Tint"), &numLabel_batch_setting_Tint, 0, 1100, 550, 110);

        line_2 = makePicture(QStringLiteral("line_2"), QStringLiteral(":/res/brivane/Images/batchWidget/batchsetting/BG_line.png"), 3);
        label = makePicture(QStringLiteral("label"),
                            QStringLiteral(":/res/brivane/Images/batchWidget/noiseReduction.png"), 30);
        QWidget* noise = makeSection(QStringLiteral("widget_noise"));
        addRow(noise, QStringLiteral("label_Noise"), &label_Noise, QStringLiteral("horizontalSlider_batchsetting_Noise"),
               &horizontalSlider_batchsetting_Noise, QStringLiteral("numLabel_Noise"), &numLabel_Noise, 0, 100, 0, 10);
        line_3 = makePicture(QStringLiteral("line_3"), QStringLiteral(":/res/brivane/Images/batchWidget/batchsetting/BG_line.png"), 3);
        // Takes up the height left over, so the rows stay together at the top even when a section
        // with a single row is shown.
        contentsLayout->addStretch(1);
        // Comes after the contents have their layout: a scroll area does not show a widget whose
        // layout is added after setWidget.
        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout->addWidget(scrollArea, 1);

        verticalLayout->addSpacing(10);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(14);
        // Equal stretches at both ends centre the group: three buttons of 57 and two gaps of 14
        // take 199 pixels of 234, which leaves about 17 on each side.
        horizontalLayout->addStretch(1);
        // The picture argument is a prefix that ends in an underscore. makeButton appends
        // default.png, hover.png and pressed.png to it, so ok_ becomes ok_default.png.
        pushButton = makeButton(BatchSettingParams, QStringLiteral("pushButton"), QStringLiteral(":/res/brivane/Images/batchWidget/batchsetting/ok_"));
        pushButton_2 = makeButton(BatchSettingParams, QStringLiteral("pushButton_2"), QStringLiteral(":/res/brivane/Images/batchWidget/batchsetting/Reset_"));
        pushButton_3 = makeButton(BatchSettingParams, QStringLiteral("pushButton_3"), QStringLiteral(":/res/brivane/Images/batchWidget/batchsetting/close_"));
        horizontalLayout->addWidget(pushButton);
        horizontalLayout->addWidget(pushButton_2);
        horizontalLayout->addWidget(pushButton_3);
        horizontalLayout->addStretch(1);
        verticalLayout->addLayout(horizontalLayout);

        retranslateUi(BatchSettingParams);
    }

    // Writes the window title and the row names only. The number fields are left alone, so a call
    // while the dialog is in use loses no typed value.
    void retranslateUi(QDialog* BatchSettingParams)
    {
        BatchSettingParams->setWindowTitle(QCoreApplication::translate("BatchSettingParams", "Batch Settings"));
        label_strength1->setText(QCoreApplication::translate("BatchSettingParams", "Strength"));
        label_localLighting->setText(QCoreApplication::translate("BatchSettingParams", "Local Lighting"));
        label_strength3->setText(QCoreApplication::translate("BatchSettingParams", "Strength"));
        label_fillLight->setText(QCoreApplication::translate("BatchSettingParams", "Fill Light"));
        label_strength5->setText(QCoreApplication::translate("BatchSettingParams", "Strength"));
        label_brightness->setText(QCoreApplication::translate("BatchSettingParams", "Brightness"));
        label_Contrast->setText(QCoreApplication::translate("BatchSettingParams", "Contrast"));
        label_Saturation->setText(QCoreApplication::translate("BatchSettingParams", "Saturation"));
        label_WhitePoint->setText(QCoreApplication::translate("BatchSettingParams", "White Point"));
        label_BlackPoint->setText(QCoreApplication::translate("BatchSettingParams", "Black Point"));
        label_Temp->setText(QCoreApplication::translate("BatchSettingParams", "Temperature"));
        label_Tint->setText(QCoreApplication::translate("BatchSettingParams", "Tint"));
        label_Noise->setText(QCoreApplication::translate("BatchSettingParams", "Noise"));
    }

private:
    // Appends an empty section to contentsLayout, so it lands below whatever was added before. The
    // layout made here is the QVBoxLayout that addRow expects to find.
    QWidget* makeSection(const QString& name)
    {
        auto* section = new QWidget(scrollAreaWidgetContents);
        section->setObjectName(name);
        auto* layout = new QVBoxLayout(section);
        layout->setSpacing(4);
        layout->setContentsMargins(0, 4, 0, 6);
        contentsLayout->addWidget(section);
        return section;
    }

    // A picture label across the column: a separator or a caption.
    QLabel* makePicture(const QString& name, const QString& picture, int height)
    {
        // This local hides the member of the same name, which gets its value from the return when
        // setupUi calls makePicture for the noise caption.
        auto* label = new QLabel(scrollAreaWidgetContents);
        label->setObjectName(name);
        label->setFixedHeight(height);
        label->setMaximumWidth(234);
        label->setStyleSheet(QStringLiteral("background-image: url(%1); background-repeat: no-repeat;").arg(picture));
        contentsLayout->addWidget(label);
        return label;
    }

    // A row: the parameter's name over its slider and number field. The
    // field's first text is the default's, the way the form's value shows it.
    static void addRow(QWidget* section, const QString& labelName, QLabel** label, const QString& sliderName,
                       QSlider** slider, const QString& fieldName, QLineEdit** field, int minimum, int maximum,
                       int value, int pageStep)
    {
        // The cast is unchecked: section must come from makeSection or carry another QVBoxLayout,
        // since a missing layout or one of another kind makes the calls below undefined behaviour.
        auto* sectionLayout = static_cast<QVBoxLayout*>(section->layout());
        *label = new QLabel(section);
        (*label)->setObjectName(labelName);
        QFont labelFont;
        labelFont.setFamily(QStringLiteral("Arial"));
        labelFont.setPointSize(9);
        labelFont.setBold(false);
        (*label)->setFont(labelFont);
        (*label)->setContentsMargins(12, 0, 0, 0);
        sectionLayout->addWidget(*label);

        // The slider below gets its range before its value. A new slider runs from 0 to 99 and
        // setValue clamps, so with the order reversed 4500 would be stored as 99 and stay there.
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        row->setContentsMargins(12, 0, 8, 0);
        *slider = new QSlider(Qt::Horizontal, section);
        (*slider)->setObjectName(sliderName);
        (*slider)->setFixedSize(151, 15);
        (*slider)->setRange(minimum, maximum);
        (*slider)->setSingleStep(1);
        (*slider)->setPageStep(pageStep);
        (*slider)->setValue(value);
        // The field made next holds at most four characters, and the limit cuts text set by code
        // as well: -150 just fits, while -1000 would turn into -100.
        row->addWidget(*slider);
        *field = new QLineEdit(section);
        (*field)->setObjectName(fieldName);
        (*field)->setMaximumSize(41, 17);
        (*field)->setMinimumSize(41, 17);
        (*field)->setMaxLength(4);
        (*field)->setFrame(false);
        (*field)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*field)->setContextMenuPolicy(Qt::NoContextMenu);
        QFont fieldFont;
        fieldFont.setFamily(QStringLiteral("Arial"));
        fieldFont.setPointSize(8);
        (*field)->setFont(fieldFont);
        (*field)->setText(QString::number(value == 4500 || value == 550 ? 0 : value));
        // The field's text is written directly because nothing links it to the slider yet. The
        // choice tests the number, not the parameter: 58 gives 58, while 4500 and 550 give 0, so a
        // further row whose first value happens to be 4500 or 550 would show 0 too.
        row->addWidget(*field);
        row->addStretch(1);
        sectionLayout->addLayout(row);
    }

    static QPushButton* makeButton(QWidget* parent, const QString& name, const QString& picture)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setFixedSize(57, 23);
        // Return and Enter never press a button: the dialog swallows them.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setStyleSheet(QStringLiteral("QPushButton{border: none; background-image: url(%1default.png);}"
                                             "QPushButton:hover{background-image: url(%1hover.png);}"
                                             "QPushButton:pressed{background-image: url(%1pressed.png);}")
                                  .arg(picture));
        return button;
    }
};

namespace Ui {
// CBatchSettingParams inherits from this class, so the widget pointers are members of the dialog
// itself and are used there without a prefix.
class BatchSettingParams : public Ui_BatchSettingParams {};
} // namespace Ui

QT_END_NAMESPACE
