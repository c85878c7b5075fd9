/*
 * Edits the operator values and global adjustments of a batch. A slider holds each value and a
 * text field shows it; dynamic properties link the two, setNumLabel() carries slider to field and
 * onEditingFinished() carries typed text back. m_type says which operator's sliders are being
 * edited. m_committed is a snapshot of the sliders: OK and a reset renew it, Cancel returns to it,
 * and closing returns only the operator's sliders. CBatch reads the sliders directly, so they must
 * hold the right values while the dialog is hidden.
 */
#include "CBatchSettingParams.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QWheelEvent>

#include <cstdlib>

namespace {

const char* const kLineEdit = "lineEdit";
const char* const kSlider = "slider";
const char* const kShowMin = "showMin";
const char* const kShowMax = "showMax";

// The patterns accept what the fields may hold; the validator anchors them.
const char* const kPercentPattern = "(^([1][0][0]|[1-9][0-9]|[0-9]))";
const char* const kBrightnessPattern =
    "(^-([1][0-4][0-9]|[1][5][0]|[1-9][0-9]|[0-9]))|(^([1][0-4][0-9]|[1][5][0]|[1-9][0-9]|[0-9]))";
const char* const kHundredPattern = "(^-([1][0][0]|[1-9][0-9]|[0-9]))|(^([1][0][0]|[1-9][0-9]|[0-9]))";

QSlider* sliderOf(const QObject* field)
{
    return qobject_cast<QSlider*>(field->property(kSlider).value<QObject*>());
}

QLineEdit* fieldOf(const QObject* slider)
{
    return qobject_cast<QLineEdit*>(slider->property(kLineEdit).value<QObject*>());
}

bool hasIntProperty(const QObject* object, const char* name)
{
    const QVariant value = object->property(name);
    return value.isValid() && value.type() == QVariant::Int;
}

// Both objects get the range: setNumLabel() reads it from the slider, onEditingFinished() from the
// field.
void setShowRange(QSlider* slider, QLineEdit* field, int showMin, int showMax)
{
    for (QObject* object : {static_cast<QObject*>(slider), static_cast<QObject*>(field)}) {
        object->setProperty(kShowMin, showMin);
        object->setProperty(kShowMax, showMax);
    }
}

} // namespace

CBatchSettingParams::CBatchSettingParams(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    m_pressPoint = QPoint();
    m_dragging = false;
    setupUi(this);

    for (QLineEdit* field : allFields()) {
        connect(field, &QLineEdit::editingFinished, this, &CBatchSettingParams::onEditingFinished);
        connect(field, &QLineEdit::textChanged, this, &CBatchSettingParams::onTextChanged);
    }
    const QVector<QSlider*> sliders = allSliders();
    const QVector<QLineEdit*> fields = allFields();
    for (int i = 0; i < sliders.size(); ++i)
        fields[i]->setProperty(kSlider, QVariant::fromValue<QObject*>(sliders[i]));
    setShowRange(horizontalSlider_brightness, numLabel_brightness, -150, 150);
    setShowRange(horizontalSlider_Contrast, numLabel_Contrast, -100, 100);
    setShowRange(horizontalSlider_Saturation, numLabel_Saturation, -100, 100);
    setShowRange(horizontalSlider_batch_setting_Temp, numLabel_batch_setting_Temp, -100, 100);
    setShowRange(horizontalSlider_batch_setting_Tint, numLabel_batch_setting_Tint, -100, 100);

    const QRegularExpression percent(QString::fromLatin1(kPercentPattern));
    for (QLineEdit* field : {numLabel1, numLabel2, numLabel3, numLabel4, numLabel5, numLabel_WhitePoint,
                             numLabel_BlackPoint, numLabel_Noise})
        field->setValidator(new QRegularExpressionValidator(percent, field));
    numLabel_brightness->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kBrightnessPattern)), numLabel_brightness));
    const QRegularExpression hundred(QString::fromLatin1(kHundredPattern));
    for (QLineEdit* field : {numLabel_Contrast, numLabel_Saturation, numLabel_batch_setting_Temp,
                             numLabel_batch_setting_Tint})
        field->setValidator(new QRegularExpressionValidator(hundred, field));

    connect(pushButton, &QPushButton::clicked, this, &CBatchSettingParams::onOkDeal);
    connect(pushButton_2, &QPushButton::clicked, this, &CBatchSettingParams::onResetPanel);
    connect(pushButton_3, &QPushButton::clicked, this, &CBatchSettingParams::onCancelDeal);
    for (int i = 0; i < sliders.size(); ++i) {
        // The link has to be in place before the slider's first change, because setNumLabel()
        // gives up when it finds no field.
        sliders[i]->setProperty(kLineEdit, QVariant::fromValue<QObject*>(fields[i]));
        connect(sliders[i], &QSlider::valueChanged, this, qOverload<int>(&CBatchSettingParams::setNumLabel));
    }

    for (QSlider* slider : sliders)
        slider->installEventFilter(this);
    for (QLineEdit* field : fields)
        field->installEventFilter(this);

    // Set after the connections, so that a slider that moves also updates its field. setValue()
    // emits nothing when the value is unchanged.
    horizontalSlider_brightness->setValue(0);
    horizontalSlider_Saturation->setValue(0);
    horizontalSlider_batch_setting_Tint->setValue(550);
    horizontalSlider_batch_setting_Temp->setValue(4500);
    horizontalSlider_batchsetting_BlackPoint->setValue(0);
    horizontalSlider_batchsetting_WhitePoint->setValue(0);
    horizontalSlider_Contrast->setValue(0);
    horizontalSlider_batchsetting_Noise->setValue(0);
    // Gives Cancel a snapshot to return to before OK has been pressed for the first time.
    commit(sliders);
    setMode(Balancer);
}

CBatchSettingParams::~CBatchSettingParams() = default;

// Matched by index with allFields(), so entry 5 means brightness in both lists. A slider added
// here needs its field at the same place there.
QVector<QSlider*> CBatchSettingParams::allSliders() const
{
    return {horizontalSlider, horizontalSlider_2, horizontalSlider_3, horizontalSlider_4, horizontalSlider_5,
            horizontalSlider_brightness, horizontalSlider_Contrast, horizontalSlider_Saturation,
            horizontalSlider_batchsetting_WhitePoint, horizontalSlider_batchsetting_BlackPoint,
            horizontalSlider_batch_setting_Temp, horizontalSlider_batch_setting_Tint,
            horizontalSlider_batchsetting_Noise};
}

QVector<QLineEdit*> CBatchSettingParams::allFields() const
{
    return {numLabel1, numLabel2, numLabel3, numLabel4, numLabel5, numLabel_brightness, numLabel_Contrast,
            numLabel_Saturation, numLabel_WhitePoint, numLabel_BlackPoint, numLabel_batch_setting_Temp,
            numLabel_batch_setting_Tint, numLabel_Noise};
}

QVector<QSlider*> CBatchSettingParams::adjustmentSliders() const
{
    return {horizontalSlider_brightness, horizontalSlider_Contrast, horizontalSlider_Saturation,
            horizontalSlider_batchsetting_WhitePoint, horizontalSlider_batchsetting_BlackPoint,
            horizontalSlider_batch_setting_Temp, horizontalSlider_batch_setting_Tint,
            horizontalSlider_batchsetting_Noise};
}

// The operator's sliders come first and the adjustments last; closeEvent() counts on that order. A
// type other than Balancer and Enhancer takes the Compressor's slider.
QVector<QSlider*> CBatchSettingParams::sectionSliders() const
{
    QVector<QSlider*> sliders;
    if (m_type == Balancer)
        sliders = {horizontalSlider, horizontalSlider_2};
    else if (m_type == Enhancer)
        sliders = {horizontalSlider_3, horizontalSlider_4};
    else
        sliders = {horizontalSlider_5};
    return sliders + adjustmentSliders();
}

void CBatchSettingParams::commit(const QVector<QSlider*>& sliders)
{
    for (const QSlider* slider : sliders)
        m_committed[slider] = slider->value();
}

// Switches the visible section and the picture without touching a value. A type that is none of
// the three hides all three sections and shows the Compressor's picture.
void CBatchSettingParams::setMode(int type)
{
    m_type = type;
    widget_5->setVisible(type == Balancer);
    widget_2->setVisible(type == Enhancer);
    widget_3->setVisible(type == Compressor);
    if (type == Balancer)
        label_3->setStyleSheet(
            QStringLiteral("background-image: url(:/res/brivane/Images/batchWidget/settingBalancer.png)"));
    else if (type == Enhancer)
        label_3->setStyleSheet(
            QStringLiteral("background-image: url(:/res/brivane/Images/batchWidget/settingenhancer.png)"));
    else
        label_3->setStyleSheet(
            QStringLiteral("background-image: url(:/res/brivane/Images/batchWidget/settingcompresson.png)"));
}

// Writes the field for a slider position. When the slider's signal leads here, psender is null and
// sender() names the slider; direct callers must pass it, since sender() would then be null or
// another object.
void CBatchSettingParams::setNumLabel(int num, QObject* psender)
{
    auto* slider = qobject_cast<QSlider*>(psender ? psender : sender());
    if (!slider)
        return;
    QLineEdit* field = fieldOf(slider);
    if (!field)
        return;
    const int minimum = slider->minimum();
    const int maximum = slider->maximum();
    int shown = num;
    if (hasIntProperty(slider, kShowMin)) {
        const int showMin = slider->property(kShowMin).toInt();
        const int showMax = slider->property(kShowMax).toInt();
        // Maps the position linearly onto the shown range: on a slider of 0 to 200 shown as -100
        // to 100, position 50 gives 200 * 50 / 200 - 100 = -50. The double comes first to avoid
        // integer division, and the cast cuts the fraction. The slider's two ends must differ.
        shown = static_cast<int>(double(showMax - showMin) * (num - minimum) / (maximum - minimum) + showMin);
    } else if (minimum == -100 && maximum == 100) {
        shown = num;
    } else {
        // Without a shown range the field gives a percentage: 50 on a slider of 0 to 200 reads 25.
        shown = static_cast<int>(double(num - minimum) * 100.0 / (maximum - minimum));
    }
    // setText() emits textChanged() too; the flag keeps onTextChanged() from taking it for typing.
    m_writingText = true;
    field->setText(QString::number(shown));
    m_writingText = false;
}

void CBatchSettingParams::setNumLabel(int num)
{
    setNumLabel(num, nullptr);
}

void CBatchSettingParams::onTextChanged(const QString& /*text*/)
{
    if (!m_writingText)
        m_textChanged = true;
}

void CBatchSettingParams::onEditingFinished()
{
    // editingFinished() also comes when a field merely loses focus, so only text the user has
    // changed moves the slider.
    if (!m_textChanged)
        return;
    // Cleared before clearFocus() below, whose focus loss can emit editingFinished() again; the
    // second call then stops at the test above.
    m_textChanged = false;
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field)
        return;
    const int typed = field->text().toInt();
    field->clearFocus();
    QSlider* slider = sliderOf(field);
    if (!slider)
        return;

    const auto link = qOverload<int>(&CBatchSettingParams::setNumLabel);
    // With the link cut, moving the slider does not rewrite the field, so the typed number stays
    // instead of one changed by rounding. No return may come between here and the connect() at the
    // end.
    disconnect(slider, &QSlider::valueChanged, this, link);
    const int minimum = slider->minimum();
    const int maximum = slider->maximum();
    int clamped = 0;
    bool inRange = false;
    if (hasIntProperty(slider, kShowMin)) {
        const int showMin = field->property(kShowMin).toInt();
        const int showMax = field->property(kShowMax).toInt();
        // The reverse of setNumLabel(): on a slider of 0 to 200 shown as -100 to 100, a typed 25
        // gives 200 * 125 / 200 = 125. A result beyond an end takes that end below.
        const int h = static_cast<int>((maximum - minimum) * (typed - showMin) / double(showMax - showMin)) + minimum;
        if (h >= minimum && h <= maximum) {
            slider->setValue(h);
            inRange = true;
        } else {
            clamped = h < minimum ? minimum : maximum;
        }
    } else {
        // The typed number is a percentage: 30 on a slider of 0 to 200 gives 60. inRange stays
        // false, so the value is set below.
        clamped = qBound(minimum, static_cast<int>(typed * double(maximum - minimum) / 100.0) + minimum, maximum);
    }
    if (!inRange) {
        // An unchanged value rewrites the field, so that it shows what the
        // slider holds; a changed one keeps what the user typed.
        if (clamped == slider->value())
            setNumLabel(clamped, slider);
        else
            slider->setValue(clamped);
    }
    connect(slider, &QSlider::valueChanged, this, link);
}

void CBatchSettingParams::restoreFieldText(QLineEdit* field)
{
    QSlider* slider = sliderOf(field);
    if (!slider)
        return;
    disconnect(field, &QLineEdit::editingFinished, this, &CBatchSettingParams::onEditingFinished);
    disconnect(field, &QLineEdit::textChanged, this, &CBatchSettingParams::onTextChanged);
    setNumLabel(slider->value(), slider);
    // The field is losing focus and may still emit editingFinished() afterwards; with the flag
    // cleared that leaves the slider alone.
    m_textChanged = false;
    connect(field, &QLineEdit::editingFinished, this, &CBatchSettingParams::onEditingFinished);
    connect(field, &QLineEdit::textChanged, this, &CBatchSettingParams::onTextChanged);
}

// Watches the fields and sliders: a field left with an unfinished number gets its slider's value
// back, a click on a slider jumps to the spot, and the wheel is stopped so that scrolling cannot
// change a value.
bool CBatchSettingParams::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* field = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusOut && field->isEnabled()) {
            // Only a whole number the pattern accepts is a value; a beginning
            // of one (empty, a lone "-") gives way to the slider's value.
            QString text = field->text();
            int pos = 0;
            const QValidator* validator = field->validator();
            if (validator && validator->validate(text, pos) != QValidator::Acceptable)
                restoreFieldText(field);
        }
        return QDialog::eventFilter(watched, event);
    }
    auto* slider = qobject_cast<QSlider*>(watched);
    if (!slider || !slider->isEnabled())
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && slider->width() > 0) {
            // Turns the click into a value: x 50 on a slider 200 wide with a range of 0 to 100
            // gives 25.
            const int v = static_cast<int>(double(mouse->pos().x()) / slider->width()
                                           * (slider->maximum() - slider->minimum()))
                + slider->minimum();
            // A click within one page step of the value goes to the slider itself, so the handle
            // can still be grabbed and dragged.
            if (std::abs(v - slider->value()) > slider->pageStep()) {
                slider->setValue(v);
                return true;
            }
        }
    } else if (event->type() == QEvent::Wheel) {
        // Neither the slider nor the scroll area around it moves.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CBatchSettingParams::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void CBatchSettingParams::clearFieldFocus()
{
    for (QLineEdit* field : allFields())
        field->clearFocus();
}

void CBatchSettingParams::onOkDeal()
{
    commit(sectionSliders());
    // hide() ends exec() without a closeEvent(), so the values stay as just committed.
    hide();
}

void CBatchSettingParams::onCancelDeal()
{
    for (QSlider* slider : sectionSliders())
        slider->setValue(m_committed.value(slider, slider->value()));
    hide();
}

// Resets the chosen operator and the shared adjustments; the other operators' sliders keep their
// values. The reset is committed at the end, so Cancel afterwards returns to it and not to the
// values before.
void CBatchSettingParams::onResetPanel()
{
    if (m_type == Balancer) {
        horizontalSlider->setValue(58);
        horizontalSlider_2->setValue(45);
    } else if (m_type == Enhancer) {
        horizontalSlider_3->setValue(42);
        horizontalSlider_4->setValue(0);
    } else {
        horizontalSlider_5->setValue(58);
    }
    horizontalSlider_brightness->setValue(0);
    horizontalSlider_Contrast->setValue(0);
    horizontalSlider_Saturation->setValue(0);
    horizontalSlider_batchsetting_WhitePoint->setValue(0);
    horizontalSlider_batchsetting_BlackPoint->setValue(0);
    horizontalSlider_batch_setting_Temp->setValue(4500);
    horizontalSlider_batch_setting_Tint->setValue(550);
    horizontalSlider_batchsetting_Noise->setValue(0);
    // setValue() stays silent on a slider already at its value, so the fields are also written
    // directly.
    m_writingText = true;
    for (QLineEdit* field : {numLabel_brightness, numLabel_Contrast, numLabel_Saturation, numLabel_WhitePoint,
                             numLabel_BlackPoint, numLabel_batch_setting_Temp, numLabel_batch_setting_Tint,
                             numLabel_Noise})
        field->setText(QStringLiteral("0"));
    m_writingText = false;
    commit(allSliders());
}

void CBatchSettingParams::closeEvent(QCloseEvent* event)
{
    // The difference in the loop is the number of operator sliders: 10 - 8 = 2 for Balancer, 9 - 8
    // = 1 for Compressor.
    const QVector<QSlider*> sliders = sectionSliders();
    // Only the operator's sliders return; the adjustments keep what they show.
    for (int i = 0; i < sliders.size() - adjustmentSliders().size(); ++i)
        sliders[i]->setValue(m_committed.value(sliders[i], sliders[i]->value()));
    event->accept();
}

void CBatchSettingParams::mousePressEvent(QMouseEvent* event)
{
    // Losing focus ends a pending edit, which brings a typed number to its slider before the click
    // is handled.
    clearFieldFocus();
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        m_dragging = event->pos().y() < 30;
    }
    QDialog::mousePressEvent(event);
}

void CBatchSettingParams::mouseMoveEvent(QMouseEvent* event)
{
    // Subtracting the press point keeps the grabbed spot under the cursor: pressed at (100, 10)
    // and now at (500, 300) on the screen, the window goes to (400, 290).
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}

void CBatchSettingParams::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CBatchSettingParams::keyPressEvent(QKeyEvent* event)
{
    clearFieldFocus();
    switch (event->key()) {
    case Qt::Key_Escape:
        onCancelDeal();
        QDialog::keyPressEvent(event);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // QDialog would click its default button; taking the key lets Enter finish a field without
        // closing the dialog.
        event->accept();
        break;
    default:
        QDialog::keyPressEvent(event);
        break;
    }
}
