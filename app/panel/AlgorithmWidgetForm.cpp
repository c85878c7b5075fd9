// Builds the adjustment panel's form (ui_AlgorithmWidget.h): the group
// skeleton by hand, the 28 slider rows from the row table.
#include "AlgorithmSliderTable.h"
#include "ui_AlgorithmWidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QSpacerItem>

namespace {

// The leading ":/" selects Qt's resource system. The final slash lets file names be appended
// directly, and the path is matched literally, so its spelling can change only together with the
// resources.
const QString kPictures = QStringLiteral(":/res/brivane/Images/Algorightm/");

// Uses the same context as the QT_TRANSLATE_NOOP entries of the row table, so their captions are
// found. Without a translation the source text comes back unchanged. The lookup happens once,
// while the form is built, so a translator has to be installed before that.
QString text(const char* source)
{
    return QCoreApplication::translate("AlgorithmWidget", source);
}

// The label belongs to its parent but is in no layout yet; the caller places it. The source text
// passes through text() and is shown translated.
QLabel* makeLabel(QWidget* parent, const char* name, const char* source)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(text(source));
    return label;
}

// Leaves the button without text or picture and fixes just its size. With no focus policy, a click
// does not take keyboard focus from a box being edited.
QPushButton* makeResetButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(16, 14);
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(QString());
    return button;
}

// A shown group's title: no text, the group's pictures as background.
QPushButton* makePictureTitle(QWidget* parent, const char* name, const char* picture)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // The :checked picture below depends on this; a button that is not checkable would never reach
    // that state by a click.
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(42);
    button->setText(QString());
    // For "toneMapping" this is the picture folder plus that word, and the style sheet adds
    // _default.png, _hover.png or _checked.png.
    const QString base = kPictures + QLatin1String(picture);
    // One arg() call fills in all three %1 marks. The :hover and :checked rules weigh the same, so
    // the later one wins and a checked title keeps its checked picture under the mouse.
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none; font: 12pt \"Arial\"; color: rgb(180, 180, 180);"
                       " background-image: url(%1_default.png);}"
                       "QPushButton:hover{background-image: url(%1_hover.png);}"
                       "QPushButton:checked{background-image: url(%1_checked.png);}")
            .arg(base));
    return button;
}

// A hidden group's title: 27 pixels high with its text.
QPushButton* makeTextTitle(QWidget* parent, const char* name, const char* source)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(27);
    // The source text includes its leading spaces, which indent the title. They are part of the
    // translation key, so changing them loses the translation.
    button->setText(text(source));
    button->setStyleSheet(QStringLiteral("QPushButton{border:none; font: 12pt \"Arial\"; color: rgb(180, 180, 180);"
                                         " text-align: left;}"));
    return button;
}

// The row layout has no parent until the caller adds it to another layout. Both buttons must
// already be children of the widget which that layout manages, as they are at the calls below.
QHBoxLayout* titleRow(QPushButton* title, QPushButton* reset)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(title);
    row->addWidget(reset);
    return row;
}

// Creates a container together with the vertical layout that column() later relies on. The 8 pixel
// side margins take 16 from the width left for the rows.
QWidget* makeBody(QWidget* parent, const char* name)
{
    auto* body = new QWidget(parent);
    body->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    return body;
}

QVBoxLayout* column(QWidget* body)
{
    // An unchecked cast, valid just for widgets made by makeBody(). Giving a body another kind of
    // layout would make this undefined behaviour, with no error from the compiler.
    return static_cast<QVBoxLayout*>(body->layout());
}

// A mode button: a text-less radio button whose indicator is a picture.
QRadioButton* makeModeButton(QWidget* parent, const char* name, int picture)
{
    auto* button = new QRadioButton(parent);
    button->setObjectName(QLatin1String(name));
    // Equal to the indicator size in the style sheet, so the picture covers the whole button.
    button->setFixedSize(57, 58);
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(QString());
    // The number is inserted before the folder is joined on: 2 gives "radiobutton2", to which the
    // state suffixes are added.
    const QString base = kPictures + QStringLiteral("radiobutton%1").arg(picture);
    // :pressed uses the checked picture, so the button already looks selected while the mouse is
    // held down.
    button->setStyleSheet(QStringLiteral("QRadioButton::indicator{width: 57px; height: 58px;}"
                                         "QRadioButton::indicator:unchecked{image: url(%1_unchecked.png);}"
                                         "QRadioButton::indicator:unchecked:hover{image: url(%1_hover.png);}"
                                         "QRadioButton::indicator:checked{image: url(%1_checked.png);}"
                                         "QRadioButton::indicator:pressed{image: url(%1_checked.png);}")
                              .arg(base));
    return button;
}

// Centres the two parts in different ways: the button is aligned inside the cell, while the
// caption fills the cell's width and centres its own text.
QVBoxLayout* modeCell(QRadioButton* button, QLabel* caption)
{
    caption->setAlignment(Qt::AlignCenter);
    auto* cell = new QVBoxLayout();
    cell->setSpacing(0);
    cell->addWidget(button, 0, Qt::AlignHCenter);
    cell->addWidget(caption);
    return cell;
}

} // namespace

namespace Ui {

// Builds the whole widget tree and fills the member pointers, so the members may be used once it
// returns. Qt's parent links own the widgets. Position on screen follows the order of the add
// calls: what goes into a body before the row loop stands above its sliders, and what goes in
// after the loop stands below them.
void AlgorithmWidget::setupUi(QWidget* AlgorithmWidget)
{
    using namespace AlgorithmSliderTable;
    // Keeps a name the caller has already given.
    if (AlgorithmWidget->objectName().isEmpty())
        AlgorithmWidget->setObjectName(QStringLiteral("AlgorithmWidget"));
    AlgorithmWidget->resize(251, 726);
    // Together with the maximum width this pins the panel to 251 pixels across, while the height
    // stays free.
    AlgorithmWidget->setMinimumSize(251, 0);
    AlgorithmWidget->setMaximumWidth(251);
    QFont font = AlgorithmWidget->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    AlgorithmWidget->setFont(font);
    AlgorithmWidget->setWindowTitle(text("Form"));
    // Set on the outermost widget so that the sliders, boxes and labels inside take their look
    // from here. Controls with a sheet of their own, such as the tinted boxes, add to these rules
    // or override them.
    AlgorithmWidget->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height: 15px; border-image: url(%1sliderback.png);}"
                       "QSlider::groove:horizontal:disabled{border-image: url(%1sliderback_disabled.png);}"
                       "QSlider::handle:horizontal{width: 12px; height: 15px; border-image: url(%1handle_default.png);}"
                       "QSlider::handle:horizontal:hover{border-image: url(%1handle_hover.png);}"
                       "QSlider::handle:horizontal:pressed{border-image: url(%1handle_pressed.png);}"
                       "QSlider::handle:horizontal:disabled{border-image: url(%1handle_disbled.png);}"
                       "QLineEdit{border: none; border-image: url(%1editback.png); color: rgb(255, 255, 255);}"
                       "QLabel{color: rgb(220, 220, 220); font: 9pt \"Arial\";}")
            .arg(kPictures));

    verticalLayout = new QVBoxLayout(AlgorithmWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Stays empty here and holds a place above the scroll area; horizontalLayout_53 does the same
    // below it.
    horizontalLayout_57 = new QHBoxLayout();
    horizontalLayout_57->setObjectName(QStringLiteral("horizontalLayout_57"));
    verticalLayout->addLayout(horizontalLayout_57);

    scrollArea = new QScrollArea(AlgorithmWidget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area resize its content to the visible width, so the geometry given to main
    // further down is just a starting size.
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The 18 pixel bar width matters for the content: 251 less 18 leaves the 233 that main starts
    // with.
    scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea#scrollArea{background-image: url(%1background.png);}"
                       "QScrollBar:vertical{width: 18px; background-image: url(%1ScrollBar/background.png);}"
                       "QScrollBar::handle:vertical{border-image: url(%1ScrollBar/handle_default.png);}"
                       "QScrollBar::sub-line:vertical{height: 18px; border-image: url(%1ScrollBar/arrow_up.png);}"
                       "QScrollBar::add-line:vertical{height: 18px; border-image: url(%1ScrollBar/arrow_down.png);}")
            .arg(kPictures));
    verticalLayout->addWidget(scrollArea);
    horizontalLayout_53 = new QHBoxLayout();
    horizontalLayout_53->setObjectName(QStringLiteral("horizontalLayout_53"));
    verticalLayout->addLayout(horizontalLayout_53);

    // Has no parent until setWidget() at the end of this function hands it to the scroll area.
    main = new QWidget();
    main->setObjectName(QStringLiteral("main"));
    main->setGeometry(0, 0, 233, 1929);
    // The #main selector keeps the background on this one widget. A plain QWidget rule would paint
    // it on the bodies and controls inside as well.
    main->setStyleSheet(QStringLiteral("QWidget#main{background-image: url(%1background.png);}").arg(kPictures));
    verticalLayout_12 = new QVBoxLayout(main);
    verticalLayout_12->setObjectName(QStringLiteral("verticalLayout_12"));
    verticalLayout_12->setSpacing(0);
    verticalLayout_12->setContentsMargins(0, 0, 0, 0);

    // Group skeleton, in the order of verticalLayout_12.
    titleButton1 = makePictureTitle(main, "titleButton1", "toneMapping");
    reset1 = makeResetButton(main, "reset1");
    verticalLayout_12->addLayout(titleRow(titleButton1, reset1));
    widget = makeBody(main, "widget");
    verticalLayout_12->addWidget(widget);

    // Numbers in the member names do not pair up. Here titleButton3 and reset3 go with widget_4,
    // and the next group joins titleButton5, reset6 and widget_8. Go by the calls, not by the
    // digits, when connecting a title to its body.
    titleButton3 = makePictureTitle(main, "titleButton3", "basicAdjustment");
    reset3 = makeResetButton(main, "reset3");
    verticalLayout_12->addLayout(titleRow(titleButton3, reset3));
    widget_4 = makeBody(main, "widget_4");
    verticalLayout_12->addWidget(widget_4);

    titleButton5 = makePictureTitle(main, "titleButton5", "colorAdjustment");
    reset6 = makeResetButton(main, "reset6");
    verticalLayout_12->addLayout(titleRow(titleButton5, reset6));
    widget_8 = makeBody(main, "widget_8");
    verticalLayout_12->addWidget(widget_8);

    titleButton8 = makePictureTitle(main, "titleButton8", "noiseReduction");
    reset9 = makeResetButton(main, "reset9");
    verticalLayout_12->addLayout(titleRow(titleButton8, reset9));
    widget_11 = makeBody(main, "widget_11");
    widget_11->setMinimumHeight(80);
    // Caps the noise body, which also contains the tone adjustment block. Showing that block in
    // full needs this limit raised as well as the fixed height of widget_7.
    widget_11->setMaximumHeight(100);
    verticalLayout_12->addWidget(widget_11);

    titleButton7 = makeTextTitle(main, "titleButton7", "       Vignettes");
    reset8 = makeResetButton(main, "reset8");
    verticalLayout_12->addLayout(titleRow(titleButton7, reset8));
    widget_10 = makeBody(main, "widget_10");
    verticalLayout_12->addWidget(widget_10);

    titleButton2 = makeTextTitle(main, "titleButton2", "       Auto Enhancement");
    reset2 = makeResetButton(main, "reset2");
    verticalLayout_12->addLayout(titleRow(titleButton2, reset2));
    widget_6 = makeBody(main, "widget_6");
    verticalLayout_12->addWidget(widget_6);

    titleButton6 = makeTextTitle(main, "titleButton6", "       Detail");
    reset7 = makeResetButton(main, "reset7");
    verticalLayout_12->addLayout(titleRow(titleButton6, reset7));
    widget_9 = makeBody(main, "widget_9");
    verticalLayout_12->addWidget(widget_9);

    horizontalLayout_58 = new QHBoxLayout();
    horizontalLayout_58->setObjectName(QStringLiteral("horizontalLayout_58"));
    verticalLayout_12->addLayout(horizontalLayout_58);

    // Tone mapping body: two rows of mode buttons, then the three pages. The
    // four buttons share `widget` as parent, so they exclude each other.
    BalancerRadioButton = makeModeButton(widget, "BalancerRadioButton", 2);
    EnhancerRadioButton = makeModeButton(widget, "EnhancerRadioButton", 3);
    CompressorRadioButton = makeModeButton(widget, "CompressorRadioButton", 1);
    NoneRadioButton = makeModeButton(widget, "NoneRadioButton", 4);
    label_33 = makeLabel(widget, "label_33", "   Tone Balancer    ");
    label_34 = makeLabel(widget, "label_34", "Tone Enhancer");
    label_35 = makeLabel(widget, "label_35", "Tone Compressor");
    noneLabel = makeLabel(widget, "noneLabel", "None");
    // The layout starts without a parent and gets one when it is added to the column of widget
    // below.
    auto* modes1 = new QHBoxLayout();
    modes1->addLayout(modeCell(BalancerRadioButton, label_33));
    modes1->addLayout(modeCell(EnhancerRadioButton, label_34));
    auto* modes2 = new QHBoxLayout();
    modes2->addLayout(modeCell(CompressorRadioButton, label_35));
    modes2->addLayout(modeCell(NoneRadioButton, noneLabel));
    column(widget)->addLayout(modes1);
    column(widget)->addLayout(modes2);
    // These three are the balancer, enhancer and compressor pages, in that order. They are stacked
    // one under another and none is hidden here, so showing a single page is left to the user of
    // the form.
    widget_5 = makeBody(widget, "widget_5");
    widget_2 = makeBody(widget, "widget_2");
    widget_3 = makeBody(widget, "widget_3");
    for (QWidget* page : {widget_5, widget_2, widget_3}) {
        // The pages sit inside widget, which has margins already; without this the rows would be
        // indented twice.
        column(page)->setContentsMargins(0, 0, 0, 0);
        column(widget)->addWidget(page);
    }

    // Colour body's first row: caption, picker, automatic white balance.
    middle16 = makeLabel(widget_8, "middle16", "White Balance");
    // A radio button too, but its parent is widget_8, so checking it does not clear the tone
    // mapping mode chosen under widget.
    mousePicker = new QRadioButton(widget_8);
    mousePicker->setObjectName(QStringLiteral("mousePicker"));
    mousePicker->setFixedSize(27, 27);
    mousePicker->setText(QString());
    mousePicker->setStyleSheet(QStringLiteral(
        "QRadioButton::indicator{width: 27px; height: 27px;}"
        "QRadioButton::indicator{image: url(%1mousePicker.png);}"
        "QRadioButton::indicator:hover{image: url(%1mousePicker_hover.png);}"
        "QRadioButton::indicator:pressed, QRadioButton::indicator:checked{image: url(%1mousePicker_pressed.png);}"
        "QRadioButton::indicator:disabled{image: url(%1mousePickerDisabled.png);}")
                                   .arg(kPictures));
    auto1 = new QPushButton(widget_8);
    auto1->setObjectName(QStringLiteral("auto1"));
    auto1->setFixedSize(46, 19);
    auto1->setText(QString());
    auto1->setToolTip(text("Auto"));
    auto1->setStyleSheet(QStringLiteral("QPushButton{border: none; background-image: url(%1auto_default.png);}"
                                        "QPushButton:hover{background-image: url(%1auto_hover.png);}"
                                        "QPushButton:pressed{background-image: url(%1auto_pressed.png);}")
                             .arg(kPictures));
    // Added before the row loop, which places it above the temperature slider. The stretch pushes
    // the picker and the automatic button to the right edge.
    auto* balanceRow = new QHBoxLayout();
    balanceRow->addWidget(middle16);
    balanceRow->addStretch();
    balanceRow->addWidget(mousePicker);
    balanceRow->addWidget(auto1);
    column(widget_8)->addLayout(balanceRow);

    // Tone adjustment block: its own title row first.
    widget_7 = makeBody(widget_11, "widget_7");
    column(widget_7)->setContentsMargins(0, 0, 0, 0);
    // Children are clipped to their parent, so at most 5 pixels of this block can be seen. Its
    // title, sliders and curve row are still created, and their member pointers are valid.
    widget_7->setFixedHeight(5);
    titleButton4 = makeTextTitle(widget_7, "titleButton4", "       Tone Adjustment");
    reset4 = makeResetButton(widget_7, "reset4");
    column(widget_7)->addLayout(titleRow(titleButton4, reset4));

    middle19 = makeLabel(widget_10, "middle19", "Lens Correction");
    column(widget_10)->addWidget(middle19);

    const QString tinted = QStringLiteral("background-color: rgb(175, 175, 175);");
    // Handles the rows in table order, and rows that share a body appear in it in that order. Each
    // pass creates the slider, box and caption, stores them, and then lets the row's layout kind
    // decide where they go.
    for (int i = 0; i < kRowCount; ++i) {
        const Row& row = rows()[size_t(i)];
        QWidget* body = nullptr;
        // Every Body value has a case. A new value without one would leave body null, and
        // column(body) would then dereference it.
        switch (row.body) {
        case Body::BalancerPage: body = widget_5; break;
        case Body::EnhancerPage: body = widget_2; break;
        case Body::CompressorPage: body = widget_3; break;
        case Body::Basic: body = widget_4; break;
        case Body::Colour: body = widget_8; break;
        case Body::Noise: body = widget_11; break;
        case Body::ToneAdjustment: body = widget_7; break;
        case Body::Vignettes: body = widget_10; break;
        case Body::AutoEnhancement: body = widget_6; break;
        case Body::Detail: body = widget_9; break;
        }
        // Subheadings go into the column just before the row they introduce, so they must be added
        // before the layout switch below. In the detail body this gives a heading, rows 23 to 25,
        // the second heading, then rows 26 and 27.
        if (i == Shadows) {
            middle8 = makeLabel(body, "middle8", "Shadows/Highlights");
            column(body)->addWidget(middle8);
        } else if (i == DetailAmount) {
            middle17 = makeLabel(body, "middle17", "Smoothness and Sharpening");
            column(body)->addWidget(middle17);
        } else if (i == AberrationRC) {
            middle18 = makeLabel(body, "middle18", "Chromatic Aberration");
            column(body)->addWidget(middle18);
        }

        auto* slider = new QSlider(Qt::Horizontal, body);
        slider->setObjectName(QLatin1String(row.sliderName));
        // The range must come before the value. A new slider runs from 0 to 99 and cuts a value to
        // its current range, so a default outside those limits would be lost if it were set first.
        slider->setRange(row.minimum(), row.maximum());
        slider->setValue(row.defaultValue());
        // Counted in slider units, for a click in the groove or a page key. The table uses 10 for
        // most rows and up to 900 for temperature.
        slider->setPageStep(row.pageStep);
        slider->setTickInterval(1);
        auto* box = new QLineEdit(body);
        box->setObjectName(QLatin1String(row.lineEditName));
        // Four characters are enough for the longest bounds, such as -150. The limit also cuts
        // text set by the program, so longer display formats need a larger number.
        box->setMaxLength(4);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        // The same size is set as maximum and minimum, which fixes the box and leaves spare width
        // to the slider.
        box->setMaximumSize(row.narrowBox ? 30 : 41, 17);
        box->setMinimumSize(row.narrowBox ? 30 : 41, 17);
        if (row.tintedBox)
            box->setStyleSheet(tinted);
        // Taken from the table and not computed from the slider's position; the two agree only if
        // the table and the catalogue do.
        box->setText(QLatin1String(row.firstText));
        QLabel* caption = makeLabel(body, row.captionName, row.caption);
        // Only these two captions are kept in members here. The others can be reached by object
        // name, such as label_1.
        if (i == NoiseStrength)
            middle20 = caption;
        else if (i == Exposure)
            middle7 = caption;
        // Writes through the row's pointer to member, so row 10 fills tempSlider and lineEdit_16.
        // The arrays below get the same pointers under the row index, giving two routes to one
        // object.
        this->*row.slider = slider;
        this->*row.lineEdit = box;
        sliders[size_t(i)] = slider;
        lineEdits[size_t(i)] = box;

        // Places widgets that already have body as their parent. A layout kind without a case
        // would leave them unmanaged in the body's top left corner.
        switch (row.layout) {
        case Layout::Shown: {
            // Leaves room to grow: at 233 wide, less 16 for margins, 217 remain. Icon 15, box 41
            // and two gaps of 6 take 68, so the slider gets 149.
            slider->setMinimumWidth(121);
            auto* icon = new QLabel(body);
            // Skips the nine characters of "lineEdit_", so "lineEdit_16" gives "icon_16". Box
            // names in Shown rows must keep that prefix.
            icon->setObjectName(QStringLiteral("icon_") + QLatin1String(row.lineEditName).mid(9));
            icon->setFixedSize(15, 15);
            icon->setText(QString());
            // A Shown row needs a picture name in the table; the rows of the other layouts leave
            // it null and do not come here.
            icon->setStyleSheet(
                QStringLiteral("QLabel{background-image: url(%1%2);}").arg(kPictures, QLatin1String(row.icon)));
            column(body)->addWidget(caption);
            auto* line = new QHBoxLayout();
            line->setSpacing(6);
            line->addWidget(icon);
            line->addWidget(slider);
            line->addWidget(box);
            column(body)->addLayout(line);
            break;
        }
        case Layout::Exposure: {
            column(body)->addWidget(caption);
            auto* line = new QHBoxLayout();
            line->addWidget(slider);
            line->addWidget(box);
            column(body)->addLayout(line);
            break;
        }
        case Layout::Grid: {
            auto* grid = new QGridLayout();
            grid->addWidget(caption, 0, 0);
            grid->addWidget(box, 0, 1);
            // Starts in row 1, column 0 and spans three columns, so the slider runs below both the
            // caption and the box.
            grid->addWidget(slider, 1, 0, 1, 3);
            column(body)->addLayout(grid);
            break;
        }
        case Layout::Auto: {
            auto* line = new QHBoxLayout();
            line->addWidget(caption);
            line->addWidget(box);
            column(body)->addLayout(line);
            // Goes straight into the column, beneath the line with caption and box, and so gets
            // the full width.
            column(body)->addWidget(slider);
            break;
        }
        }
    }

    // The noise body ends with the tone adjustment block, which ends with its
    // white/black caption, the curve row and an empty row.
    column(widget_11)->addWidget(widget_7);
    // Takes up spare height so that the noise row stays at the top of its body.
    column(widget_11)->addStretch();
    middle9 = makeLabel(widget_7, "middle9", "White/Black Point");
    column(widget_7)->addWidget(middle9);
    middle10 = makeLabel(widget_7, "middle10", "Curve");
    reset5 = makeResetButton(widget_7, "reset5");
    auto* curveRow = new QHBoxLayout();
    curveRow->addWidget(middle10);
    // The expanding spacer pushes reset5 to the right edge. The layout takes ownership of it.
    curveRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    curveRow->addWidget(reset5);
    column(widget_7)->addLayout(curveRow);
    // Left empty at the end of the tone adjustment block, below the curve caption.
    horizontalLayout_26 = new QHBoxLayout();
    horizontalLayout_26->setObjectName(QStringLiteral("horizontalLayout_26"));
    column(widget_7)->addLayout(horizontalLayout_26);

    // Comes last because Qt wants the content's layout in place before this call; otherwise the
    // content may not show. The scroll area now owns main, and the panel's style sheet reaches the
    // controls inside it.
    scrollArea->setWidget(main);
}

} // namespace Ui
