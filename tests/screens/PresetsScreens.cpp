// The presets panel: its list of two presets, a name typed, a name given up
// with Escape (also after a pick), disabled while the engine works, and
// folded away.
#include "Screens.h"

#include "CParameterSettingLog.h"
#include "PresetFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>

namespace {

QImage presetsScreen(const std::function<void(CParameterSettingLog&)>& arrange,
                     const std::function<QImage(CParameterSettingLog&)>& take = {})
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
    const QImage shot = take ? take(panel) : panel.grab().toImage();
    PresetFile::setLocationForTests(QString());
    return shot;
}

// The list opened, in place of the panel.
QImage openList(CParameterSettingLog& p)
{
    p.comboBox->showPopup();
    QApplication::processEvents();
    const QImage list = p.comboBox->view()->window()->grab().toImage();
    p.comboBox->hidePopup();
    return list;
}

void pickThenEscape(CParameterSettingLog& p)
{
    p.comboBox->setCurrentIndex(2);
    emit p.comboBox->textActivated(p.comboBox->currentText());
    QTest::keyClick(p.comboBox->lineEdit(), Qt::Key_Escape);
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

BRIVANE_SCREEN(presetsPanelEscaped, "presets_panel_name_given_up")
{
    return presetsScreen([](CParameterSettingLog& p) {
        QLineEdit* field = p.comboBox->lineEdit();
        QTest::keyClicks(field, QStringLiteral("Evening_2"));
        QTest::keyClick(field, Qt::Key_Escape);
    });
}

// Escape after a pick, which took the placeholder's entry out of the list:
// the placeholder is back, selected, and its entry is the current one of the
// list, with no preset behind it.
BRIVANE_SCREEN(presetsPanelEscapedAfterPick, "presets_panel_escaped_after_pick")
{
    return presetsScreen(pickThenEscape);
}

BRIVANE_SCREEN(presetsPanelListEscapedAfterPick, "presets_panel_list_escaped_after_pick")
{
    return presetsScreen(pickThenEscape, openList);
}

BRIVANE_SCREEN(presetsPanelDisabled, "presets_panel_disabled")
{
    return presetsScreen([](CParameterSettingLog& p) { p.setControlsEnabled(false); });
}

BRIVANE_SCREEN(presetsPanelFolded, "presets_panel_folded")
{
    return presetsScreen([](CParameterSettingLog& p) { p.titleButton_settinglog->click(); });
}

BRIVANE_SCREEN(presetsPanelList, "presets_panel_list")
{
    return presetsScreen([](CParameterSettingLog&) {}, openList);
}
