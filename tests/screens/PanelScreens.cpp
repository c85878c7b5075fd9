// The adjustment panel: fresh (disabled, before a picture), in the start state
// of an HDR file, and with every shown group open over an LDR picture.
#include "Screens.h"

#include "CAlgorithmWidget.h"

#include <QApplication>

namespace {

QImage shoot(CAlgorithmWidget& panel, int height)
{
    panel.resize(251, height);
    panel.show();
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return panel.grab().toImage();
}

} // namespace

BRIVANE_SCREEN(algorithmPanelFresh, "algorithm_panel_fresh")
{
    CAlgorithmWidget panel(nullptr, nullptr, nullptr);
    return shoot(panel, 726);
}

BRIVANE_SCREEN(algorithmPanelHdr, "algorithm_panel_hdr")
{
    CAlgorithmWidget panel(nullptr, nullptr, nullptr);
    panel.setupForHdrImage();
    return shoot(panel, 726);
}

BRIVANE_SCREEN(algorithmPanelGroupsOpen, "algorithm_panel_groups_open")
{
    CAlgorithmWidget panel(nullptr, nullptr, nullptr);
    panel.setupForLdrImage();
    panel.titleButton5->click();
    panel.titleButton8->click();
    panel.horizontalSlider_8->setValue(40);
    panel.tempSlider->setValue(5200);
    return shoot(panel, 1100);
}
