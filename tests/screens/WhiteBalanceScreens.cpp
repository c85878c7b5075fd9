// The adjustment panel's colour group: a warm white balance set from red,
// green and blue with the picker on, and value boxes with typed and
// out-of-range numbers put back.
#include "Screens.h"

#include "CAlgorithmWidget.h"

#include <QApplication>

namespace {

QImage shootColour(CAlgorithmWidget& panel)
{
    panel.resize(251, 1100);
    panel.show();
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return panel.grab().toImage();
}

} // namespace

BRIVANE_SCREEN(algorithmPanelWhiteBalance, "algorithm_panel_white_balance")
{
    CAlgorithmWidget panel(nullptr, nullptr, nullptr);
    panel.setupForLdrImage();
    panel.titleButton5->click();
    panel.onSetRGB(qRgb(200, 150, 90));
    panel.mousePicker->click();
    return shootColour(panel);
}

BRIVANE_SCREEN(algorithmPanelValueBoxes, "algorithm_panel_value_boxes")
{
    CAlgorithmWidget panel(nullptr, nullptr, nullptr);
    panel.setupForLdrImage();
    panel.titleButton5->click();
    panel.tempSlider->setValue(9000);
    panel.tintSlider->setValue(0);
    panel.horizontalSlider_8->setValue(-150);
    panel.horizontalSlider_14->setValue(127);
    panel.lineEdit_9->setText(QStringLiteral("-100"));
    return shootColour(panel);
}
