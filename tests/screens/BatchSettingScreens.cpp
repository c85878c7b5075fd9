// The batch settings dialog: each operator's section with the default values,
// and the Balancer section with moved sliders and a field being typed in.
#include "Screens.h"

#include "CBatchSettingParams.h"

#include <QApplication>

namespace {

QImage settingsScreen(int mode, bool moved)
{
    CBatchSettingParams dlg(nullptr, Qt::FramelessWindowHint);
    dlg.setMode(mode);
    if (moved) {
        dlg.horizontalSlider->setValue(100);
        dlg.horizontalSlider_brightness->setValue(-150);
        dlg.horizontalSlider_batch_setting_Temp->setValue(9000);
        dlg.horizontalSlider_batch_setting_Tint->setValue(0);
        dlg.horizontalSlider_batchsetting_WhitePoint->setValue(127);
        dlg.horizontalSlider_batchsetting_Noise->setValue(37);
    }
    dlg.show();
    QApplication::processEvents();
    return dlg.grab().toImage();
}

} // namespace

BRIVANE_SCREEN(batchSettingBalancer, "batch_settings_balancer")
{
    return settingsScreen(CBatchSettingParams::Balancer, false);
}

BRIVANE_SCREEN(batchSettingEnhancer, "batch_settings_enhancer")
{
    return settingsScreen(CBatchSettingParams::Enhancer, false);
}

BRIVANE_SCREEN(batchSettingCompressor, "batch_settings_compressor")
{
    return settingsScreen(CBatchSettingParams::Compressor, false);
}

BRIVANE_SCREEN(batchSettingMoved, "batch_settings_balancer_extremes")
{
    return settingsScreen(CBatchSettingParams::Balancer, true);
}
