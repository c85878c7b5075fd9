#pragma once

// The presets panel inside the adjustment panel: a name field (the editable
// combo box, which also lists the presets), Save, Remove and Remove All, and
// a title button that folds the settings area away. Presets live in the
// presets file (PresetFile); a picked preset goes to the adjustment panel
// as one whole parameter set. Every confirmation and message is a
// CInformationDlg chosen by its message id (21 to 31), asked through
// askUser. GUI thread only.

#include "PresetFile.h"
#include "ui_ParameterSettingLog.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class CAlgorithmWidget;
class QLineEdit;

class CParameterSettingLog : public QDialog, public Ui::ParameterSettingLog
{
    Q_OBJECT

public:
    // The question or message `id` with the text the dialog keeps; true for
    // Yes or OK. Replaceable because a modal exec() would stop the tests.
    using Asker = std::function<bool(int id, const QString& text)>;

    CParameterSettingLog(QWidget* parent, CAlgorithmWidget* adjustmentPanel);
    ~CParameterSettingLog() override;

    void setControlsEnabled(bool enabled);
    // Re-reads the presets: the placeholder first and current, then the
    // names in file order.
    void refreshPresetList();
    // Shows message `messageId` modally; true when accepted (Yes or OK).
    // A refusal also lets a pick load again.
    bool askUser(int messageId, const QString& text);
    bool savePresetValues();
    void loadPresetValues(const QString& name);
    static bool isBlank(const QString& text);
    QString currentPresetName() const;
    bool hasPresetName() const;

    // Test seams: another way of answering messages (an empty one restores
    // the message box), and another writer of the presets file.
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    void setFileWriter(PresetFile::Writer writer) { m_writer = std::move(writer); }

    const QStringList& presetNamesList() const { return presetNames; }
    QString placeholder() const { return placeholderText; }
    bool loadingEnabled() const { return loadEnabled; }

public slots:
    void onCancel();
    void onSaveParameter();
    void onRemoveParameter();
    void onRemoveAllParameter();
    void onCurrentIndexChanged(const QString& text);
    void onAlgValueChanged();
    void onMouseMoveFilter();
    void onshoworhidewidget(bool checked);
    void oncomboBoxeditChanged(const QString& text);
    void oncomboBoxeditFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Presses and moves on the panel's own background stop here rather than
    // reaching the adjustment panel.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The settings area follows the panel's width: a host that lets the
    // panel be narrower than its 251 pixels keeps the buttons whole.
    void resizeEvent(QResizeEvent* event) override;
    // The panel lives inside the adjustment panel, never as a dialog of its
    // own: Escape, which would reject (hide) it, only gives up the name
    // being typed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initControls();
    PresetFile presetFile() const;
    // Makes the entry of `name` current without loading it.
    void selectPreset(const QString& name);
    // A presets file that cannot be read is moved aside (kept whole for the
    // user) and the operation's failure message shown: the next save then
    // starts a new file.
    void setUnreadableFileAside(int messageId);

    CAlgorithmWidget* adjustmentPanel;
    QString placeholderText;
    QStringList presetNames;
    QString lastEditText;
    bool overwriteMode = false;
    bool loadEnabled = true;
    QLineEdit* nameEdit = nullptr;
    Asker m_asker;
    PresetFile::Writer m_writer;
};
