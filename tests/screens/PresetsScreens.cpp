// The presets panel: its list of two presets, a name typed, disabled while
// the engine works, and folded away.
#include "Screens.h"

#include "CParameterSettingLog.h"
#include "PresetFile.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

QImage presetsScreen(const std::function<void(CParameterSettingLog&)>& arrange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parameterValues.xml"));
    PresetFile file(path);
    const ParameterValues values{};
    const QVector<QPoint> curve{{0, 1}, {1, 0}, {1, 1}};
    file.save(QStringLiteral("Evening_1"), values, curve, false);
    file.save(QStringLiteral("Soft_light"), values, curve, false);
    PresetFile::setLocationForTests(path);
    CParameterSettingLog panel(nullptr, nullptr);
    arrange(panel);
    panel.show();
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const QImage shot = panel.grab().toImage();
    PresetFile::setLocationForTests(QString());
    return shot;
}

} // namespace

BRIVANE_SCREEN(presetsPanel, "presets_panel")
{
    return presetsScreen([](CParameterSettingLog&) {});
}

BRIVANE_SCREEN(presetsPanelNamed, "presets_panel_named")
{
    return presetsScreen([](CParameterSettingLog& p) { p.comboBox->setCurrentIndex(2); });
}

BRIVANE_SCREEN(presetsPanelDisabled, "presets_panel_disabled")
{
    return presetsScreen([](CParameterSettingLog& p) { p.setControlsEnabled(false); });
}

BRIVANE_SCREEN(presetsPanelFolded, "presets_panel_folded")
{
    return presetsScreen([](CParameterSettingLog& p) { p.titleButton_settinglog->click(); });
}
