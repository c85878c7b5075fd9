// The adjustment panel over a picture, one group at a time: tone mapping in
// each of its modes, basic adjustment, colour, noise reduction, every group
// closed, and the tone-curve editor the panel keeps for its curve.
#include "Screens.h"

#include "CAlgorithmWidget.h"
#include "CCurveWidget.h"
#include "CParameterSettingLog.h"

#include <QApplication>
#include <QPushButton>

namespace {

void settlePanelScreens()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// A panel over an LDR picture (HDR when asked) with every group closed.
struct ClosedPanel
{
    CAlgorithmWidget panel{nullptr, nullptr, nullptr};

    explicit ClosedPanel(bool hdr)
    {
        if (hdr)
            panel.setupForHdrImage();
        else
            panel.setupForLdrImage();
        panel.setPanelEnabled(true);
        for (QPushButton* title : {panel.titleButton1, panel.titleButton3, panel.titleButton5, panel.titleButton8})
            if (title->isChecked())
                title->click();
    }

    QImage shoot(int height = 726)
    {
        panel.resize(251, height);
        panel.show();
        settlePanelScreens();
        return panel.grab().toImage();
    }
};

QImage toneMapping(QAbstractButton* (*mode)(CAlgorithmWidget&), bool hdr)
{
    ClosedPanel p(hdr);
    p.panel.titleButton1->click();
    mode(p.panel)->click();
    return p.shoot();
}

} // namespace

BRIVANE_SCREEN(panelBalancer, "algorithm_panel_tone_mapping_balancer")
{
    return toneMapping([](CAlgorithmWidget& w) -> QAbstractButton* { return w.BalancerRadioButton; }, true);
}

BRIVANE_SCREEN(panelEnhancer, "algorithm_panel_tone_mapping_enhancer")
{
    return toneMapping([](CAlgorithmWidget& w) -> QAbstractButton* { return w.EnhancerRadioButton; }, true);
}

BRIVANE_SCREEN(panelCompressor, "algorithm_panel_tone_mapping_compressor")
{
    return toneMapping([](CAlgorithmWidget& w) -> QAbstractButton* { return w.CompressorRadioButton; }, true);
}

BRIVANE_SCREEN(panelNone, "algorithm_panel_tone_mapping_none_ldr")
{
    return toneMapping([](CAlgorithmWidget& w) -> QAbstractButton* { return w.NoneRadioButton; }, false);
}

BRIVANE_SCREEN(panelBasic, "algorithm_panel_basic_adjustment")
{
    ClosedPanel p(false);
    p.panel.titleButton3->click();
    p.panel.horizontalSlider_8->setValue(25);
    return p.shoot();
}

BRIVANE_SCREEN(panelColour, "algorithm_panel_colour")
{
    ClosedPanel p(false);
    p.panel.titleButton5->click();
    return p.shoot();
}

BRIVANE_SCREEN(panelNoise, "algorithm_panel_noise_reduction")
{
    ClosedPanel p(false);
    p.panel.titleButton8->click();
    return p.shoot();
}

BRIVANE_SCREEN(panelAllClosed, "algorithm_panel_all_closed")
{
    ClosedPanel p(false);
    CParameterSettingLog* presets = p.panel.findChild<CParameterSettingLog*>();
    if (presets && presets->titleButton_settinglog->isChecked())
        presets->titleButton_settinglog->click();
    return p.shoot();
}

BRIVANE_SCREEN(panelAllOpenScrolled, "algorithm_panel_all_open_with_scroll_bar")
{
    // As the main window shows it once a picture is in: the scroll bar on
    // when the open groups are taller than the panel.
    ClosedPanel p(true);
    for (QPushButton* title : {p.panel.titleButton1, p.panel.titleButton3, p.panel.titleButton5, p.panel.titleButton8})
        title->click();
    p.panel.scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return p.shoot(640);
}

namespace {

QImage curve(bool editing)
{
    CCurveWidget editor;
    editor.resize(200, 200);
    // An S-curve: darker shadows, brighter lights.
    editor.setPoints(QPolygonF({{0, 200}, {55, 165}, {145, 35}, {200, 0}, {200, 200}}));
    editor.setEditingEnabled(editing);
    editor.show();
    settlePanelScreens();
    return editor.grab().toImage();
}

} // namespace

BRIVANE_SCREEN(curveEditing, "curve_editor_s_curve") { return curve(true); }
BRIVANE_SCREEN(curveDisabled, "curve_editor_disabled") { return curve(false); }
