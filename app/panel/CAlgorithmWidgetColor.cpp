// The adjustment panel's colour group: temperature and tint linked to the
// red, green and blue gains through the daylight model of ColorTemperature,
// the colour picked in the image view, the engine's automatic white balance
// and the picker mode.
#include "CAlgorithmWidget.h"

#include "AlgorithmSliderTable.h"
#include "ColorTemperature.h"
#include "CRenderViewWidget.h"
#include "CVxClient.h"
#include "PanelConnections.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

using namespace ColorTemperature;

namespace {

using PanelConnections::link;
using PanelConnections::unlink;

constexpr int kNeutralTemperature = 4500;
constexpr int kNeutralTint = 550;

} // namespace

void CAlgorithmWidget::recordColour(int temp, int tint, int red, int green, int blue)
{
    recordColorSnapshot(QVector<int>{temp, tint, red, green, blue}, true);
}

QCursor CAlgorithmWidget::pickerShape() const
{
    if (pickerCursor && !pickerCursor->pixmap().isNull())
        return *pickerCursor;
    return QCursor(Qt::ArrowCursor);
}

void CAlgorithmWidget::colorTempTintChange(bool flag)
{
    // Restored afterwards only where they were attached: a whole parameter
    // set cuts them and then sets red, green and blue to its own values.
    QVector<QSlider*> linked;
    for (QSlider* sl : {redSlider, greenSlider, blueSlider})
        if (QObject::disconnect(sl, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange())))
            linked << sl;
    const int s = tempSlider->value();
    const int t = tintSlider->value();
    int red = 0;
    int green = 0;
    int blue = 0;
    // The neutral positions are exactly neutral, whatever the model gives.
    if (s != kNeutralTemperature || t != kNeutralTint)
        temperatureTintToRgbSliders(temperatureFromPosition(s), tintFromPosition(t), red, green, blue);
    redSlider->setValue(red);
    greenSlider->setValue(green);
    blueSlider->setValue(blue);
    if (flag)
        recordColour(s, t, red, green, blue);
    for (QSlider* sl : linked)
        link(sl, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()));
}

void CAlgorithmWidget::colorRGBChange(bool flag)
{
    const int red = redSlider->value();
    const int green = greenSlider->value();
    const int blue = blueSlider->value();
    double temperature = 0;
    double tint = 0;
    rgbToTemperatureTint(200 - red, 200 - green, 200 - blue, temperature, tint);
    const int s = int(std::trunc(std::clamp(positionFromTemperature(temperature), 0.0, 9000.0)));
    const int t = int(std::trunc(std::clamp(positionFromTint(tint), 0.0, 1100.0)));
    if (flag)
        recordColour(s, t, red, green, blue);
    onSetTempAndTint(s, t, false);
}

void CAlgorithmWidget::onSetTempAndTint(int temp, int tint, bool record)
{
    if (tempSlider->value() == temp && tintSlider->value() == tint) {
        // The automatic balance raised the mark when it asked; an answer
        // that moves nothing leaves the picture as saved.
        dropMarkIfUnchanged();
        return;
    }
    disconnectColor();
    // Set from red, green and blue (or a box): those keep what the user gave.
    // From the image view or a direct call, they follow the new positions.
    QObject* source = sender();
    const bool keepGains = source && (source == redSlider || source == greenSlider || source == blueSlider ||
                                      source->inherits("QLineEdit"));
    if (keepGains)
        for (QSlider* s : {tempSlider, tintSlider})
            unlink(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
    tempSlider->setValue(temp);
    tintSlider->setValue(tint);
    if (gVxClient)
        gVxClient->setAlgorithmValues(Vesk::AlgorithmParameterId::TemperatureAndTint, QVector<int>{temp, tint},
                                      Vesk::CommandId::Live, Vesk::Coalescing::KeepNewest);
    if (keepGains)
        for (QSlider* s : {tempSlider, tintSlider})
            link(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
    connectColor();
    if (!modified) {
        modified = true;
        windowUpdateEditState(true);
        windowSetModified(true);
    }
    if (record)
        recordColour(temp, tint, redSlider->value(), greenSlider->value(), blueSlider->value());
}

void CAlgorithmWidget::onSetRGB(QRgb rgb)
{
    // The view shows the picture with the balance now in force: fitted as it
    // stands, a second pick (or one after the automatic balance) would throw
    // that balance away and overshoot. The picked point comes out neutral
    // when the fit sees its colour without the balance.
    double red = qRed(rgb);
    double green = qGreen(rgb);
    double blue = qBlue(rgb);
    removeWhiteBalance(tempSlider->value(), tintSlider->value(), red, green, blue);
    double temperature = 0;
    double tint = 0;
    rgbToTemperatureTint(red, green, blue, temperature, tint);
    temperature = std::clamp(temperature, 3000.0, 12000.0);
    tint = std::clamp(tint, 0.5, 1.6);
    onSetTempAndTint(int(std::trunc(positionFromTemperature(temperature))), int(std::trunc(positionFromTint(tint))),
                     true);
}

void CAlgorithmWidget::onAutoWhiteBalance()
{
    // The command id is how the image view knows the answer (the positions
    // as "temperature,tint"), which comes back through transMsg.
    if (gVxClient)
        gVxClient->setAlgorithmValue(AlgorithmSliderTable::parameterOf(auto1), 0, Vesk::CommandId::AutoWhiteBalance);
    firstChange(FirstChange::Full);
}

void CAlgorithmWidget::onmousePickerchecked()
{
    pickerActive = !pickerActive;
    if (renderView)
        renderView->setPickerMode(pickerActive);
    // The click that completes this press toggles the button once more, so
    // it ends checked exactly while the mode is on.
    if (pickerActive) {
        setCursor(pickerShape());
        mousePicker->setChecked(false);
    } else {
        setCursor(Qt::ArrowCursor);
        mousePicker->setChecked(true);
    }
}

void CAlgorithmWidget::setMousePickerEnabled()
{
    pickerActive = false;
    mousePicker->setChecked(false);
    if (renderView)
        renderView->setPickerMode(false);
}
