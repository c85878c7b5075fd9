// The adjustment panel's construction, its per-control vocabulary, reading
// the values, and the services it asks of the main window.
#include "CAlgorithmWidget.h"

#include "AlgorithmSliderTable.h"
#include "CCurveWidget.h"
#include "CHistogram.h"
#include "CParameterSettingLog.h"
#include "IMainWindowServices.h"
#include "CRenderViewWidget.h"

#include <QCursor>
#include <QRegExpValidator>
#include <QScrollBar>

using namespace AlgorithmSliderTable;

namespace {

// Stores the address of a QObject as a plain number in a dynamic property. A reader has to take it
// back as an unsigned 64-bit integer and cast it to QObject* before casting down to the real type.
// The number does not track the object's lifetime, so both partners must live equally long; a null
// object gives 0.
QVariant pointerValue(QObject* object)
{
    return QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<quintptr>(object)));
}

// The group slot each slider's valueChanged(int) reaches (index: group).
// The panel's 251 pixels less its scroll bar's 18.
constexpr int kContentWidthBesideScrollBar = 233;

// Indexed by Row::group, so the order must agree with groupResets in buildVocabulary(). Group 4,
// for example, reaches enableColorResetBt() here and reset6 there.
const char* const kGroupResetSlots[] = {
    SLOT(enableToneMappingResetBt()),    SLOT(enableAutoEnhancementResetBt()), SLOT(enableBasicAdjustmentResetBt()),
    SLOT(enableToneAdjustmentResetBt()), SLOT(enableColorResetBt()),           SLOT(enableDetailResetBt()),
    SLOT(enableVignettesResetBt()),      SLOT(enableNoiseReductionResetBt()),
};

} // namespace

// setupUi() has to come first, since the later steps reach into the widgets it creates. Either
// pointer may be null: without a main window the window services do nothing, and without a view no
// crop connection is made. The last step works because titleButton1 is already connected to
// autoScroll() by then.
CAlgorithmWidget::CAlgorithmWidget(QWidget* parent, IMainWindowServices* mainWindow, CRenderViewWidget* renderView)
    : QWidget(parent)
    , mainWindow(mainWindow)
    , renderView(renderView)
{
    // 1. The form first.
    setupUi(this);
    // 2. The presets panel, a frameless dialog made a child by the layout.
    presetsPanel = new CParameterSettingLog(nullptr, this);
    horizontalLayout_58->addWidget(presetsPanel);
    // While the scroll bar shows, the content is 18 pixels narrower than the
    // panel: the presets panel may shrink with it, else its fixed 251 pixels
    // would widen the content under the scroll bar and cut every value box
    // at the right edge.
    presetsPanel->setMinimumWidth(kContentWidthBesideScrollBar);
    presetsPanel->show();
    // 3. Fields and the picker cursor.
    pickerCursor = new QCursor(QPixmap(QStringLiteral(":/res/brivane/Images/Algorightm/mousePickerPen.png")), 3, 3);
    // 4. Validators, value boxes, groups and reset buttons, colour links.
    buildVocabulary();
    // 5. The panel scrolls itself (autoScroll).
    Ui::AlgorithmWidget::scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 6. Titles, modes and the curve.
    setupTitlesModesAndCurve();
    // 7. The event filter over every slider.
    for (QSlider* slider : sliders)
        slider->installEventFilter(this);
    // 8. Ids, "wait" and the sending connections.
    makeSendingConnections();
    // 9. Crops reach the history.
    if (renderView)
        connect(renderView, SIGNAL(updateCutValue(QVector<double>)), this,
                SLOT(onUpdateCutValueconst(QVector<double>)), Qt::UniqueConnection);
    // 10. Every reset button and the four hidden groups stay hidden; their
    //     controls keep working from code.
    for (QPushButton* reset : {reset1, reset2, reset3, reset4, reset5, reset6, reset7, reset8, reset9})
        reset->hide();
    // The list type is spelled out because buttons and plain widgets are mixed, and a bare braced
    // list of different pointer types would not compile. Each title stands before its own body.
    for (QWidget* w : std::initializer_list<QWidget*>{titleButton4, widget_7, titleButton7, widget_10, titleButton2,
                                                      widget_6, titleButton6, widget_9})
        w->hide();
    // 11. The tone mapping group opens last.
    if (!titleButton1->isChecked())
        titleButton1->toggle();
}

CAlgorithmWidget::~CAlgorithmWidget()
{
    // No event of the panel's own teardown may reach a half-destroyed panel.
    delete m_typedValueHook;
    // Cleared so that whatever still runs during the rest of the teardown finds no hook instead of
    // a dangling pointer.
    m_typedValueHook = nullptr;
    // These need an explicit delete: a QCursor is no QObject and the curve editor is created
    // without a parent. The validators are children of the panel and go with it. Deleting a null
    // histogram does nothing.
    delete pickerCursor;
    delete curveWidget;
    delete histogram;
}

// Ties each table row to its slider, value box and reset button. Row i belongs to sliders[i] and
// lineEdits[i], so the table and both arrays must keep the same order. Qt calls slots in the order
// they were connected, so running this before makeSendingConnections() lets the box, reset button
// and colour link react before a live value is sent.
void CAlgorithmWidget::buildVocabulary()
{
    // The three validators are shared by all boxes that need them. QLineEdit does not take
    // ownership of a validator, hence the panel as parent.
    m_percentValidator = new QRegExpValidator(QRegExp(QLatin1String(validatorPattern(Validator::Percent))), this);
    m_signed100Validator =
        new QRegExpValidator(QRegExp(QLatin1String(validatorPattern(Validator::Signed100))), this);
    m_signed150Validator =
        new QRegExpValidator(QRegExp(QLatin1String(validatorPattern(Validator::Signed150))), this);
    // reset5 is left out because it belongs to the tone curve and not to a slider group, so from
    // group 4 on the button number is the group plus 2: group 4 gives reset6, group 7 gives
    // reset9.
    QPushButton* const groupResets[] = {reset1, reset2, reset3, reset4, reset6, reset7, reset8, reset9};

    for (int i = 0; i < kRowCount; ++i) {
        const Row& row = rows()[size_t(i)];
        QSlider* slider = sliders[size_t(i)];
        QLineEdit* box = lineEdits[size_t(i)];
        QPushButton* reset = groupResets[row.group];
        slider->setProperty("group", row.group);
        slider->setProperty("resetBt", pointerValue(reset));
        slider->setProperty("defaultValue", row.defaultValue());
        // A row that does not follow its slider gets no way from slider to box, but the way back
        // from box to slider is set for every row, so typed text still finds its slider.
        if (row.followsSlider)
            slider->setProperty("lineEdit", pointerValue(box));
        box->setProperty("slider", pointerValue(slider));
        // Whole-number ranges are stored as int on both slider and box, real ranges on the slider
        // alone. Rows of any other display kind get neither property, which is how displayScale()
        // can tell them apart.
        if (row.display == Display::IntRange) {
            for (QObject* o : {static_cast<QObject*>(slider), static_cast<QObject*>(box)}) {
                o->setProperty("showMin", int(row.showMin));
                o->setProperty("showMax", int(row.showMax));
            }
        } else if (row.display == Display::RealRange) {
            slider->setProperty("showMin", row.showMin);
            slider->setProperty("showMax", row.showMax);
        }
        switch (row.validator) {
        case Validator::Percent: box->setValidator(m_percentValidator); break;
        case Validator::Signed100: box->setValidator(m_signed100Validator); break;
        case Validator::Signed150: box->setValidator(m_signed150Validator); break;
        case Validator::None: break;
        }
        // Every box: the filter also hands the window's shortcuts on.
        box->installEventFilter(this);
        connect(box, SIGNAL(editingFinished()), this, SLOT(onEditingFinished()), Qt::UniqueConnection);
        connect(box, SIGNAL(textChanged(QString)), this, SLOT(onTextChanged(QString)), Qt::UniqueConnection);

        // valueChanged(int): the box, the group's reset button, the colour link.
        if (row.followsSlider)
            connect(slider, SIGNAL(valueChanged(int)), this, SLOT(onSetEditingText(int)), Qt::UniqueConnection);
        // The slot takes no argument, so the new position is dropped: any change enables the
        // button, even one that returns the slider to its default.
        connect(slider, SIGNAL(valueChanged(int)), this, kGroupResetSlots[row.group], Qt::UniqueConnection);
        // The colour slots are connected without their bool parameter, so they run with the
        // default flag of false. Naming the int signal against the bool slot would not match.
        if (row.sends == Sends::LiveAndColourLink)
            connect(slider, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()), Qt::UniqueConnection);
        else if (row.sends == Sends::ColourLink)
            connect(slider, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()), Qt::UniqueConnection);
    }

    // The signal's checked state arrives as onlyInterface, which is false for a button that is not
    // checkable, and record keeps its default of true. A click is therefore a full reset that is
    // also recorded.
    connect(reset1, SIGNAL(clicked(bool)), this, SLOT(resetToneMapping(bool)), Qt::UniqueConnection);
    connect(reset2, SIGNAL(clicked(bool)), this, SLOT(resetAutoEnhancement(bool)), Qt::UniqueConnection);
    connect(reset3, SIGNAL(clicked(bool)), this, SLOT(resetBasicAdjustment(bool)), Qt::UniqueConnection);
    connect(reset4, SIGNAL(clicked(bool)), this, SLOT(resetToneAdjustment(bool)), Qt::UniqueConnection);
    connect(reset6, SIGNAL(clicked(bool)), this, SLOT(resetColor(bool)), Qt::UniqueConnection);
    connect(reset7, SIGNAL(clicked(bool)), this, SLOT(resetDetail(bool)), Qt::UniqueConnection);
    connect(reset8, SIGNAL(clicked(bool)), this, SLOT(resetVignettes(bool)), Qt::UniqueConnection);
    connect(reset9, SIGNAL(clicked(bool)), this, SLOT(resetNoiseReduction(bool)), Qt::UniqueConnection);

    auto1->setProperty("algorithm", Vesk::toInt(Vesk::AlgorithmParameterId::WhiteBalanceReport));
    connect(auto1, SIGNAL(clicked()), this, SLOT(onAutoWhiteBalance()), Qt::UniqueConnection);
}

// Expects the reset buttons and boxes to be wired already. Stores on each title and mode button
// the widget it opens, sets which groups start open, and creates the curve editor.
void CAlgorithmWidget::setupTitlesModesAndCurve()
{
    verticalLayout_12->addStretch();
    mousePicker->installEventFilter(this);
    connect(mousePicker, SIGNAL(pressed()), this, SLOT(onmousePickerchecked()), Qt::UniqueConnection);

    titleButton1->setProperty("widget", pointerValue(widget));
    reset1->setEnabled(false);
    connect(titleButton1, SIGNAL(toggled(bool)), this, SLOT(autoScroll(bool)), Qt::UniqueConnection);
    for (QWidget* w : {widget, widget_5, widget_2, widget_3})
        w->hide();

    BalancerRadioButton->setProperty("widget", pointerValue(widget_5));
    EnhancerRadioButton->setProperty("widget", pointerValue(widget_2));
    CompressorRadioButton->setProperty("widget", pointerValue(widget_3));
    // These numbers are the same ones currentParameterValues() writes into values[0]. The button
    // of type 0 gets no "widget" property because it has no page to open.
    BalancerRadioButton->setProperty("type", 1);
    EnhancerRadioButton->setProperty("type", 2);
    CompressorRadioButton->setProperty("type", 3);
    NoneRadioButton->setProperty("type", 0);
    connectToneMappingModes();

    struct Group
    {
        QPushButton* title;
        QPushButton* reset;
        QWidget* body;
    };
    const Group groups[] = {{titleButton2, reset2, widget_6}, {titleButton3, reset3, widget_4},
                            {titleButton4, reset4, widget_7}, {titleButton5, reset6, widget_8},
                            {titleButton6, reset7, widget_9}, {titleButton7, reset8, widget_10},
                            {titleButton8, reset9, widget_11}};
    for (const Group& g : groups) {
        g.title->setProperty("widget", pointerValue(g.body));
        g.reset->setEnabled(false);
        // The click comes before the toggled() connection below, so this group opens without
        // running autoScroll().
        if (g.title == titleButton3)
            g.title->click(); // basic adjustment starts open
        else
            g.body->hide();
        if (g.title == titleButton2) {
            g.title->hide();
            g.reset->hide();
        }
        connect(g.title, SIGNAL(toggled(bool)), this, SLOT(autoScroll(bool)), Qt::UniqueConnection);
    }

    // The tone curve editor: never placed in a layout nor shown; its points
    // are what parameter 17 carries.
    curveWidget = new CCurveWidget();
    // The curve shares group 3 with the tone adjustment sliders but has a reset button of its own,
    // reset5, which that group's table entry does not name.
    curveWidget->setProperty("group", 3);
    connect(reset5, SIGNAL(clicked(bool)), this, SLOT(resetCurve(bool)), Qt::UniqueConnection);
    reset5->setEnabled(false);
    connect(curveWidget, SIGNAL(curveChanged(bool)), this, SLOT(onCurveStateChange(bool)), Qt::UniqueConnection);

    // The panel starts locked until setPanelEnabled(true). The curve editor is not inside main, so
    // disabling main does not reach it and it has to be switched separately, here and there.
    main->setEnabled(false);
    curveWidget->setEditingEnabled(false);
}

// Decides when each slider sends, and sets the "algorithm" and "wait" properties the sending slots
// look for. A row without an id or a wait gets no such property, so reading it gives an invalid
// QVariant, not a number.
void CAlgorithmWidget::makeSendingConnections()
{
    for (int i = 0; i < kRowCount; ++i) {
        const Row& row = rows()[size_t(i)];
        QSlider* slider = sliders[size_t(i)];
        if (row.id() != kNoId)
            slider->setProperty("algorithm", row.id());
        if (row.wait != kNoWait)
            slider->setProperty("wait", row.wait);
        switch (row.sends) {
        case Sends::Live:
        case Sends::LiveAndColourLink:
            connect(slider, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)), Qt::UniqueConnection);
            break;
        case Sends::Release:
            // sliderReleased() comes only from the user letting go of the handle. A value set from
            // code or typed into the box does not raise it, so such a change must be sent by other
            // means.
            connect(slider, SIGNAL(sliderReleased()), this, SLOT(onWaitValueChanged()), Qt::UniqueConnection);
            break;
        case Sends::Amount: // pending until its first release
            connect(slider, SIGNAL(sliderReleased()), this, SLOT(onFirstCallBlendAlgorithmChanged()),
                    Qt::UniqueConnection);
            break;
        // Nothing is connected here because these sliders already reach colorRGBChange() through
        // buildVocabulary().
        case Sends::ColourLink:
            break;
        }
    }
}

// Asks only about the widgets from main up to the panel, so the answer stays true while the panel
// itself or the window around it is disabled.
bool CAlgorithmWidget::panelEnabled() const
{
    return main->isEnabledTo(const_cast<CAlgorithmWidget*>(this));
}

void CAlgorithmWidget::setPanelEnabled(bool enable)
{
    main->setEnabled(enable);
    curveWidget->setEditingEnabled(enable);
    // Presets panel.
    if (presetsPanel)
        presetsPanel->setControlsEnabled(enable);
}

void CAlgorithmWidget::setModified(bool m)
{
    // Clearing the mark remembers the present history state as the saved one; setting it stores
    // -2, which matches no state, as the lowest is -1. Saved at an ordinary step 3, the mark
    // returns on undo to step 2 and goes again on redo.
    m_savedIndex = m ? kNoSavedState : stateIndex(m_historyIndex);
    modified = m;
    windowSetModified(m);
    windowUpdateEditState(m);
}

void CAlgorithmWidget::setStartStateSaved()
{
    m_savedIndex = kStartState;
    followSavedState();
}

// Either pointer may be null to skip that half. The array's size is not checked, so it must reach
// the highest parameter id in the table.
void CAlgorithmWidget::currentParameterValues(int* values, QPolygon* curve) const
{
    if (values) {
        if (BalancerRadioButton->isChecked())
            values[0] = 1;
        else if (EnhancerRadioButton->isChecked())
            values[0] = 2;
        else if (CompressorRadioButton->isChecked())
            values[0] = 3;
        else
            values[0] = 0;
        // Every row, red, green and blue among them (no "algorithm" of
        // their own, but their entries all the same).
        for (int i = 0; i < kRowCount; ++i)
            values[Vesk::toInt(rows()[size_t(i)].parameter)] = sliders[size_t(i)]->value();
    }
    if (curve)
        *curve = curvePointList();
}

void CAlgorithmWidget::currentParameterValues(ParameterValues& values, QVector<QPoint>& curve) const
{
    QPolygon list;
    currentParameterValues(values.data(), &list);
    curve = list;
}

// Rounds each point to whole pixels, so (12.6, 40.2) becomes (13, 40).
QPolygon CAlgorithmWidget::curvePointList() const
{
    QPolygon list;
    for (const QPointF& p : curveWidget->points())
        list << p.toPoint();
    // The last entry is the editor's size and not a point of the curve: three curve points give a
    // list of four. A reader must split it off and measure the others against it.
    list << QPoint(curveWidget->width(), curveWidget->height());
    return list;
}

void CAlgorithmWidget::reloadPresetList()
{
    // Presets panel.
    if (presetsPanel)
        presetsPanel->refreshPresetList();
}

// Main-window services.

void CAlgorithmWidget::windowStartProcessing()
{
    if (mainWindow)
        mainWindow->startProcessing();
}

void CAlgorithmWidget::windowSetModified(bool m)
{
    if (mainWindow)
        mainWindow->setModified(m);
}

void CAlgorithmWidget::windowUpdateEditState(bool enable)
{
    if (mainWindow)
        mainWindow->updateEditState(enable);
}

void CAlgorithmWidget::windowSetUndoRedo(bool undo, bool redo)
{
    if (mainWindow) {
        mainWindow->setUndoEnabled(undo);
        mainWindow->setRedoEnabled(redo);
    }
}

// Window and view are set independently, so either one may be missing and the other still gets the
// angle.
void CAlgorithmWidget::windowRestoreRotation(int degrees)
{
    if (mainWindow)
        mainWindow->setRotationValue(degrees);
    if (renderView)
        renderView->setRotation(degrees);
}

void CAlgorithmWidget::onShowParameterSettingLog() {}
