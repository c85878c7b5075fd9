// The adjustment panel's value boxes: a slider's position shown as the number
// the user reads, a typed number taken back to the slider, and the panel's
// event filter over its sliders, boxes and colour picker (Tab, focus-out,
// groove jumps, release recording and held sends, wheel, picker cursor).
#include "CAlgorithmWidget.h"
#include "PanelConnections.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QRegExpValidator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace {

using PanelConnections::link;
using PanelConnections::unlink;
using PanelConnections::fromProperty;

int truncated(double x)
{
    return int(std::trunc(x));
}

// A typed real number as a slider position. A box without a validator takes
// any four characters ("9e99", "nan"): such numbers land far outside every
// range, so the box is put back, instead of overflowing the conversion. A
// position that binary fractions put a hair short of a whole number (0.6
// EV is 14.99999... steps) is that number.
int typedPosition(double x)
{
    if (std::isnan(x))
        return std::numeric_limits<int>::min();
    x = std::clamp(x, -1e9, 1e9);
    return truncated(x + (x < 0 ? -1e-9 : 1e-9));
}

// The position of a typed whole number n on a display range: one that the
// box shows as n again. The box truncates toward zero, so for n >= 0 that is
// the first position at or above n's exact place, for n < 0 the last at or
// below it (white point "10" is 12.7 steps: 12 would show "9", 13 shows
// "10").
int rangePosition(int n, int sMin, int sMax, int min, int max)
{
    const double exact = double(max - min) * (double(n) - sMin) / (sMax - sMin) + min;
    return n >= 0 ? int(std::ceil(exact)) : int(std::floor(exact));
}

// The tone mapping (0) and noise reduction (7) sliders send only on release;
// a typed value goes at once. So does the auto enhancement strength (group 1,
// "wait" 1), which would otherwise wait for a release that never comes.
bool sendsTypedValueAtOnce(const QSlider* slider)
{
    const int group = slider->property("group").toInt();
    if (group == 0 || group == 7)
        return true;
    return group == 1 && slider->property("wait").toInt() == 1;
}

// The key of a ShortcutOverride names a shortcut that an enabled action of
// the window offers (one placed in a menu or a widget, whose key is live).
bool isWindowShortcut(const QWidget* box, const QKeyEvent* key)
{
    const int code = key->key();
    if (code == 0 || code == Qt::Key_unknown || code == Qt::Key_Shift || code == Qt::Key_Control
        || code == Qt::Key_Alt || code == Qt::Key_Meta)
        return false;
    const QKeySequence pressed(int(key->modifiers() & ~Qt::KeypadModifier) | code);
    const QWidget* window = box->window();
    for (const QAction* action : window->findChildren<QAction*>()) {
        if (action->isEnabled() && !action->associatedWidgets().isEmpty() && action->shortcuts().contains(pressed))
            return true;
    }
    return false;
}

// Hands every event of the program to the panel, which only looks.
class TypedValueHook : public QObject
{
public:
    TypedValueHook(QObject* parent, std::function<void(QObject*, QEvent*)> seen)
        : QObject(parent)
        , m_seen(std::move(seen))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_seen(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_seen;
};

bool isTabKey(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Tab;
    default:
        return false;
    }
}

} // namespace

CAlgorithmWidget::DisplayScale CAlgorithmWidget::displayScale(const QSlider* slider)
{
    const QVariant showMin = slider->property("showMin");
    if (showMin.isValid())
        return showMin.userType() == QMetaType::Int ? DisplayScale::IntRange : DisplayScale::RealRange;
    if (slider->minimum() == -100 && slider->maximum() == 100)
        return DisplayScale::Identity;
    return DisplayScale::Percent;
}

QString CAlgorithmWidget::shownText(const QSlider* slider, int value)
{
    const double min = slider->minimum();
    const double span = double(slider->maximum()) - min;
    if (span == 0)
        return QStringLiteral("%1").arg(value);
    switch (displayScale(slider)) {
    case DisplayScale::IntRange: {
        const int sMin = slider->property("showMin").toInt();
        const int sMax = slider->property("showMax").toInt();
        return QStringLiteral("%1").arg(truncated(double(sMax - sMin) * (value - min) / span + sMin));
    }
    case DisplayScale::RealRange: {
        const double sMin = slider->property("showMin").toDouble();
        const double sMax = slider->property("showMax").toDouble();
        return QStringLiteral("%1").arg(sMin + (sMax - sMin) * (value - min) / span, 0, 'g', 6);
    }
    case DisplayScale::Identity:
        return QStringLiteral("%1").arg(value);
    case DisplayScale::Percent:
        break;
    }
    return QStringLiteral("%1").arg(truncated((value - min) * 100 / span));
}

void CAlgorithmWidget::writeBox(QLineEdit* box, const QString& text)
{
    unlink(box, SIGNAL(editingFinished()), this, SLOT(onEditingFinished()));
    unlink(box, SIGNAL(textChanged(QString)), this, SLOT(onTextChanged(QString)));
    box->setText(text);
    forgetTyped(box);
    link(box, SIGNAL(editingFinished()), this, SLOT(onEditingFinished()));
    link(box, SIGNAL(textChanged(QString)), this, SLOT(onTextChanged(QString)));
}

void CAlgorithmWidget::showSliderValue(int value, QSlider* slider)
{
    if (!slider)
        return;
    if (auto* box = fromProperty<QLineEdit>(slider, "lineEdit"))
        writeBox(box, shownText(slider, value));
}

void CAlgorithmWidget::onSetEditingText(int value)
{
    auto* slider = qobject_cast<QSlider*>(sender());
    if (!slider)
        return;
    auto* box = fromProperty<QLineEdit>(slider, "lineEdit");
    if (!box)
        return;
    box->setFocus();
    showSliderValue(value, slider);
}

void CAlgorithmWidget::onTextChanged(QString)
{
    if (QObject* box = sender())
        noteTyped(box);
}

// A typed value waits for Return or a focus-out. Keys that fire the
// window's actions, clicks on buttons that take no focus and closing the
// window come without a focus-out: the program's events are watched while
// a value waits, so that such input finds it taken (and in the history)
// before it acts. Undo then undoes that value; an open or a close asks
// about it.
void CAlgorithmWidget::noteTyped(QObject* box)
{
    const bool first = m_typedBoxes.isEmpty();
    m_typedBoxes.insert(box);
    if (!m_typedValueHook)
        m_typedValueHook = new TypedValueHook(this, [this](QObject* watched, QEvent* event) {
            beforeOtherInput(watched, event);
        });
    if (first)
        QCoreApplication::instance()->installEventFilter(m_typedValueHook);
}

bool CAlgorithmWidget::forgetTyped(const QObject* box)
{
    if (!m_typedBoxes.remove(box))
        return false;
    if (m_typedBoxes.isEmpty() && m_typedValueHook)
        QCoreApplication::instance()->removeEventFilter(m_typedValueHook);
    return true;
}

void CAlgorithmWidget::beforeOtherInput(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Shortcut: // an action's key: Undo, Redo, Open, Save, Quit ...
        break;
    case QEvent::Close:
        // This window only: tool tips close themselves while the user types.
        if (watched != window())
            return;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop: {
        // A press reaches the native window before the widget under it;
        // a press in the box itself goes on editing there.
        if (!watched->isWidgetType())
            return;
        const auto* widget = static_cast<const QWidget*>(watched);
        for (const QObject* box : qAsConst(m_typedBoxes))
            if (box == widget || static_cast<const QWidget*>(box)->isAncestorOf(widget))
                return;
        break;
    }
    default:
        return;
    }
    commitTypedValue();
}

void CAlgorithmWidget::commitTypedValue()
{
    const QSet<const QObject*> boxes = m_typedBoxes;
    for (const QObject* typed : boxes) {
        auto* box = qobject_cast<QLineEdit*>(const_cast<QObject*>(typed));
        auto* slider = box ? fromProperty<QSlider>(box, "slider") : nullptr;
        if (!slider) {
            forgetTyped(typed);
            continue;
        }
        // What Qt would take on a focus-out, and what the focus-out puts
        // back otherwise.
        if (box->hasAcceptableInput())
            takeTypedValue(box);
        else
            writeBox(box, shownText(slider, slider->value()));
    }
}

void CAlgorithmWidget::onEditingFinished()
{
    if (auto* box = qobject_cast<QLineEdit*>(sender()))
        takeTypedValue(box);
}

void CAlgorithmWidget::takeTypedValue(QLineEdit* box)
{
    if (!forgetTyped(box))
        return;
    auto* slider = fromProperty<QSlider>(box, "slider");
    if (!slider)
        return;
    const QString text = box->text();
    unlink(slider, SIGNAL(valueChanged(int)), this, SLOT(onSetEditingText(int)));

    const int min = slider->minimum();
    const int max = slider->maximum();
    const DisplayScale scale = displayScale(slider);
    int position = 0;
    switch (scale) {
    case DisplayScale::IntRange: {
        const int sMin = box->property("showMin").toInt();
        const int sMax = box->property("showMax").toInt();
        const int n = text.toInt();
        position = sMax == sMin ? min : rangePosition(n, sMin, sMax, min, max);
        break;
    }
    case DisplayScale::RealRange: {
        const double sMin = slider->property("showMin").toDouble();
        const double sMax = slider->property("showMax").toDouble();
        const double n = text.toDouble();
        position = sMax == sMin ? min : typedPosition(double(max - min) * (n - sMin) / (sMax - sMin) + min);
        break;
    }
    case DisplayScale::Identity:
        position = text.toInt();
        break;
    case DisplayScale::Percent:
        position = truncated(double((max - min) * text.toInt()) / 100 + min);
        break;
    }

    const bool displayRange = scale == DisplayScale::IntRange || scale == DisplayScale::RealRange;
    // A number that leaves the slider where it is (the one shown, typed
    // again) changes nothing: no step to undo, nothing sent.
    const int before = slider->value();
    if (displayRange && (position < min || position > max)) {
        // Out of the display range: the box shows the slider again.
        writeBox(box, shownText(slider, slider->value()));
    } else if (slider == tempSlider || slider == tintSlider) {
        for (QSlider* s : {tempSlider, tintSlider})
            unlink(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
        slider->setValue(position);
        if (slider->value() != before)
            colorTempTintChange(true);
        for (QSlider* s : {tempSlider, tintSlider})
            link(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
    } else {
        slider->setValue(position);
        if (slider->value() != before)
            sendAndRecordTyped(slider, position);
    }
    // The box shows the number the slider now holds, the one applied (a
    // number past the slider's end reads as the end).
    writeBox(box, shownText(slider, slider->value()));
    link(slider, SIGNAL(valueChanged(int)), this, SLOT(onSetEditingText(int)));
}

void CAlgorithmWidget::sendAndRecordTyped(QSlider* slider, int position)
{
    const int group = slider->property("group").toInt();
    if (sendsTypedValueAtOnce(slider))
        onWaitValueChanged(slider);
    ParamSnapshot snapshot;
    snapshot.value = position;
    snapshot.paramGroup = group;
    if (group == 0 || group == 7) {
        snapshot.resetEnabled = true;
    } else {
        auto* reset = fromProperty<QPushButton>(slider, "resetBt");
        snapshot.resetEnabled = reset && reset->isEnabled();
    }
    recordSnapshot(0, slider, snapshot, false);
}

void CAlgorithmWidget::finishColourEdit(QSlider* slider)
{
    if (slider == tempSlider || slider == tintSlider) {
        for (QSlider* s : {tempSlider, tintSlider})
            unlink(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
        colorTempTintChange(true);
        for (QSlider* s : {tempSlider, tintSlider})
            link(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
        return;
    }
    for (QSlider* s : {tempSlider, tintSlider})
        unlink(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
    for (QSlider* s : {redSlider, greenSlider, blueSlider})
        unlink(s, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()));
    colorRGBChange(true);
    for (QSlider* s : {tempSlider, tintSlider})
        link(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
    for (QSlider* s : {redSlider, greenSlider, blueSlider})
        link(s, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()));
}

bool CAlgorithmWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Tab never moves the focus out of a slider or a box.
    if (isTabKey(event))
        return true;

    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        // A box takes the focus whenever its slider moves (undo, presets and
        // loads move sliders too): it must not keep the window's shortcuts
        // (Ctrl+Z, "]", Shift+C ...) for its own editing. Left unaccepted,
        // the override lets the window's shortcut fire.
        if (event->type() == QEvent::ShortcutOverride && isWindowShortcut(box, static_cast<QKeyEvent*>(event)))
            return true;
        if (box->isEnabled() && event->type() == QEvent::FocusOut) {
            // Qt takes only accepted text on focus-out: a box left empty or
            // holding a lone "-" shows its slider's number again.
            const auto* validator = qobject_cast<const QRegExpValidator*>(box->validator());
            auto* slider = fromProperty<QSlider>(box, "slider");
            if (validator && slider && !validator->regExp().exactMatch(box->text()))
                writeBox(box, shownText(slider, slider->value()));
        }
        return false;
    }

    if (auto* slider = qobject_cast<QSlider*>(watched)) {
        if (!slider->isEnabled())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || slider->width() <= 0)
                return false;
            m_pressedSlider = slider;
            m_positionAtPress = slider->value();
            m_unmovedRelease = nullptr;
            const int min = slider->minimum();
            const int max = slider->maximum();
            const int p = std::clamp(
                truncated(double(mouse->pos().x()) / slider->width() * (max - min) + min), min, max);
            // A click far from the handle jumps there; nearer, Qt steps by a
            // page as usual.
            if (std::abs(p - slider->value()) > slider->pageStep())
                slider->setValue(p);
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            // A press and release that left the position where it was
            // changed nothing: no step, and a held value is not sent again
            // (the slider's own sliderReleased() follows when it was down).
            const bool unmoved = slider == m_pressedSlider && slider->value() == m_positionAtPress;
            m_pressedSlider = nullptr;
            if (unmoved) {
                if (slider->isSliderDown())
                    m_unmovedRelease = slider;
                // A drag that came back to its start: the picture is as it was.
                dropMarkIfUnchanged();
                return false;
            }
            if (slider->property("group").toInt() == 4) {
                finishColourEdit(slider);
                return false;
            }
            ParamSnapshot snapshot;
            snapshot.value = slider->value();
            snapshot.paramGroup = slider->property("group").toInt();
            auto* reset = fromProperty<QPushButton>(slider, "resetBt");
            snapshot.resetEnabled = reset && reset->isEnabled();
            recordSnapshot(0, slider, snapshot, false);
            // A press that did not grab the handle brings no sliderReleased():
            // a send-on-release slider sends here.
            const QVariant wait = slider->property("wait");
            if (wait.isValid() && !slider->isSliderDown()) {
                if (wait.toInt() == 0)
                    onFirstCallBlendAlgorithmChanged();
                else if (wait.toInt() != 2)
                    onWaitValueChanged(slider);
            }
            return false;
        }
        case QEvent::Wheel:
            // The wheel never moves a slider, nor scrolls the panel under it.
            event->ignore();
            return true;
        default:
            return false;
        }
    }

    if (watched == mousePicker) {
        if (event->type() == QEvent::Enter) {
            if (pickerActive)
                setCursor(pickerShape());
            return true;
        }
        if (event->type() == QEvent::Leave) {
            setCursor(Qt::ArrowCursor);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CAlgorithmWidget::setNumLabel(int)
{
    auto* slider = qobject_cast<QSlider*>(sender());
    if (!slider)
        return;
    auto* label = fromProperty<QLabel>(slider, "numLabel");
    if (!label)
        return;
    const int value = slider->value();
    const double min = slider->minimum();
    const double span = double(slider->maximum()) - min;
    if (span == 0)
        return;
    auto signedText = [](int n) { return n > 0 ? QStringLiteral("+%1").arg(n) : QStringLiteral("%1").arg(n); };
    switch (displayScale(slider)) {
    case DisplayScale::Percent:
        label->setText(QStringLiteral("%1").arg(truncated((value - min) * 100 / span)));
        break;
    case DisplayScale::Identity:
        label->setText(signedText(value));
        break;
    case DisplayScale::IntRange:
        label->setText(signedText(shownText(slider, value).toInt()));
        break;
    case DisplayScale::RealRange: {
        const double sMin = slider->property("showMin").toDouble();
        const double sMax = slider->property("showMax").toDouble();
        const double x = sMin + (sMax - sMin) * (value - min) / span;
        const int t = truncated(10 * x);
        const bool whole = t % 10 == 0;
        if (sMin < 0) {
            if (whole)
                label->setText((t < 1 ? QStringLiteral("%1.0") : QStringLiteral("+%1.0")).arg(t / 10));
            else
                label->setText((t > 0 ? QStringLiteral("+%1") : QStringLiteral("%1")).arg(t / 10.0));
        } else {
            label->setText(whole ? QStringLiteral("%1.0").arg(t / 10) : QStringLiteral("%1").arg(t / 10.0));
        }
        break;
    }
    }
}

namespace {

// Every slider whose box follows it through the dormant pair below: all but
// temperature, tint, red, green, blue and threshold.
QList<QSlider*> followingSliders(const Ui::AlgorithmWidget& form)
{
    return {form.horizontalSlider,    form.horizontalSlider_2,  form.horizontalSlider_3,  form.horizontalSlider_4,
            form.horizontalSlider_5,  form.horizontalSlider_6,  form.horizontalSlider_7,  form.horizontalSlider_8,
            form.horizontalSlider_9,  form.horizontalSlider_10, form.horizontalSlider_11, form.horizontalSlider_12,
            form.horizontalSlider_13, form.horizontalSlider_14, form.horizontalSlider_15, form.horizontalSlider_21,
            form.horizontalSlider_22, form.horizontalSlider_24, form.horizontalSlider_25, form.horizontalSlider_26,
            form.horizontalSlider_27, form.horizontalSlider_28};
}

} // namespace

void CAlgorithmWidget::disconnect_LineEditTextChange()
{
    for (QSlider* s : followingSliders(*this))
        unlink(s, SIGNAL(valueChanged(int)), this, SLOT(onSetEditingText(int)));
}

void CAlgorithmWidget::connect_LineEditTextChange()
{
    for (QSlider* s : followingSliders(*this))
        link(s, SIGNAL(valueChanged(int)), this, SLOT(onSetEditingText(int)));
}
