/*
 * Turns button clicks and combo box events into operations on the presets file. Saving and
 * removing check the name, ask where something would be lost, change the file and normally refill
 * the list from it. A pick goes the other way, from the file to the adjustment panel, with the
 * controls disabled meanwhile. Two flags carry state between methods: loadEnabled is off during a
 * save or removal so that a pick is ignored, and overwriteMode is on only around the save that
 * replaces a preset.
 */
#include "CParameterSettingLog.h"

#include "CAlgorithmWidget.h"
#include "CInformationDlg.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>

#include <memory>

namespace {

// The presets panel's messages (CInformationDlg ids).
enum Message {
    EmptyName = 21,
    SaveSucceeded = 22,
    SaveFailed = 23,
    InvalidName = 24,
    Removed = 25,
    AskRemove = 26,
    AskRemoveAll = 27,
    AllRemoved = 28,
    RemoveFailed = 29,
    AskOverwrite = 30,
    NothingToRemove = 31,
};

constexpr int kMaxNameField = 30;

} // namespace

CParameterSettingLog::CParameterSettingLog(QWidget* parent, CAlgorithmWidget* adjustmentPanel)
    : QDialog(parent, Qt::FramelessWindowHint)
    , adjustmentPanel(adjustmentPanel)
{
    setupUi(this);
    initControls();
    // Filled before the connections below, so the edit text changes this causes reach none of the
    // slots.
    refreshPresetList();
    comboBox->setEditable(true);

    connect(saveBtn, &QPushButton::clicked, this, &CParameterSettingLog::onSaveParameter);
    connect(removeBtn, &QPushButton::clicked, this, &CParameterSettingLog::onRemoveParameter);
    connect(removeAllBtn, &QPushButton::clicked, this, &CParameterSettingLog::onRemoveAllParameter);
    // Only a pick by the user (or Return on typed text) loads; entries made
    // current by the program do not.
    connect(comboBox, &QComboBox::textActivated, this, &CParameterSettingLog::onCurrentIndexChanged);
    if (adjustmentPanel)
        connect(adjustmentPanel, &CAlgorithmWidget::algValueChanged, this, &CParameterSettingLog::onAlgValueChanged);
    for (QPushButton* button : {saveBtn, removeBtn, removeAllBtn})
        connect(button, &QPushButton::pressed, this, &CParameterSettingLog::onMouseMoveFilter);
    connect(titleButton_settinglog, &QPushButton::toggled, this, &CParameterSettingLog::onshoworhidewidget);
    connect(comboBox, &QComboBox::editTextChanged, this, &CParameterSettingLog::oncomboBoxeditChanged);
    connect(nameEdit, &QLineEdit::editingFinished, this, &CParameterSettingLog::oncomboBoxeditFinished);

    comboBox->installEventFilter(this);
    nameEdit->installEventFilter(this);
}

CParameterSettingLog::~CParameterSettingLog()
{
    // The children outlive this part of the object: a line edit losing its
    // focus while it is torn down still emits editingFinished().
    for (QObject* child : std::initializer_list<QObject*>{comboBox, nameEdit, titleButton_settinglog, saveBtn,
                                                          removeBtn, removeAllBtn})
        QObject::disconnect(child, nullptr, this, nullptr);
    comboBox->removeEventFilter(this);
    nameEdit->removeEventFilter(this);
}

void CParameterSettingLog::initControls()
{
    presetNames.clear();
    placeholderText = tr("Specify name");
    lastEditText = placeholderText;
    overwriteMode = false;
    loadEnabled = true;
    // lineEdit() is null for a combo box that is not editable, so the form has to make it editable
    // before this runs; refreshPresetList uses nameEdit right after.
    nameEdit = comboBox->lineEdit();
    // Checked, with the settings area shown; no slot is connected yet.
    titleButton_settinglog->toggle();
}

PresetFile CParameterSettingLog::presetFile() const
{
    // Each operation gets a PresetFile of its own; a replacement writer is handed over here, so it
    // applies to every save and removal of the panel.
    PresetFile file(PresetFile::location());
    if (m_writer)
        file.setWriter(m_writer);
    return file;
}

void CParameterSettingLog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    widget_setting->setFixedWidth(width());
}

void CParameterSettingLog::setControlsEnabled(bool enabled)
{
    titleButton_settinglog->setEnabled(enabled);
    comboBox->setEnabled(enabled);
    saveBtn->setEnabled(enabled);
    removeBtn->setEnabled(enabled);
    removeAllBtn->setEnabled(enabled);
}

void CParameterSettingLog::refreshPresetList()
{
    // Clearing the combo box also drops the typed name. Callers that still need the name copy it
    // first and call selectPreset afterwards.
    presetNames.clear();
    comboBox->clear();
    presetFile().list(&presetNames);
    // The placeholder at entry 0 shifts the presets by one: presetNames[0] is entry 1.
    // selectPreset counts on this.
    comboBox->insertItem(0, placeholderText);
    nameEdit->setCursorPosition(0);
    comboBox->addItems(presetNames);
    comboBox->setCurrentIndex(0);
}

void CParameterSettingLog::setUnreadableFileAside(int messageId)
{
    PresetFile file = presetFile();
    // An empty result gives no path to log, but the failure message below is shown either way.
    const QString aside = file.keepAside();
    if (!aside.isEmpty())
        qWarning("The presets file could not be read; it was moved to %s", qUtf8Printable(aside));
    askUser(messageId, QString());
}

bool CParameterSettingLog::askUser(int messageId, const QString& text)
{
    bool accepted = false;
    if (m_asker) {
        accepted = m_asker(messageId, text);
    } else {
        // Deleted as soon as it is answered: the parent outlives it.
        auto dialog = std::make_unique<CInformationDlg>(this, text);
        dialog->setMessageId(messageId);
        accepted = dialog->exec() == QDialog::Accepted;
    }
    // Callers that have switched loading off can return straight after a refusal because of this
    // reset. After an accepted answer they must switch it on themselves.
    if (!accepted)
        loadEnabled = true;
    return accepted;
}

bool CParameterSettingLog::isBlank(const QString& text)
{
    // An empty text counts as blank too, while a tab or any other character than a space does not.
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

QString CParameterSettingLog::currentPresetName() const
{
    return comboBox->currentText();
}

bool CParameterSettingLog::hasPresetName() const
{
    return !currentPresetName().isEmpty();
}

void CParameterSettingLog::selectPreset(const QString& name)
{
    // A name that is not in the list leaves the current entry alone. The offset of one is right
    // only while the placeholder is entry 0, as it is just after refreshPresetList.
    const int index = presetNames.indexOf(name);
    if (index >= 0)
        comboBox->setCurrentIndex(index + 1);
}

bool CParameterSettingLog::savePresetValues()
{
    if (!adjustmentPanel)
        return false;
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> curve;
    adjustmentPanel->currentParameterValues(values, curve);
    const QString name = currentPresetName();

    PresetFile file = presetFile();
    // The failure branches show their own message, so a caller that gets false need not add one
    // for them.
    switch (file.save(name, values, curve, overwriteMode)) {
    case PresetFile::Status::Ok:
        return true;
    case PresetFile::Status::InvalidName:
        askUser(InvalidName, tr("The name you given is invalid."));
        return false;
    case PresetFile::Status::Malformed:
        setUnreadableFileAside(SaveFailed);
        return false;
    default:
        // Unreadable, no preset store in it, the file would swell, or the
        // write failed: the file stands as it was.
        askUser(SaveFailed, QString());
        return false;
    }
}

void CParameterSettingLog::loadPresetValues(const QString& name)
{
    PresetFile::Preset preset;
    // Any status but Ok leaves the adjustment panel's values untouched.
    if (!adjustmentPanel || presetFile().load(name, &preset) != PresetFile::Status::Ok) {
        // Nothing applied, so no engine answer will enable the controls.
        setControlsEnabled(true);
        return;
    }
    adjustmentPanel->applyParameterValues(preset.values.data(), QPolygon(preset.curve), false);
}

void CParameterSettingLog::onCancel() {}

void CParameterSettingLog::onSaveParameter()
{
    const QString name = currentPresetName();
    if (name.isEmpty() || name == placeholderText) {
        askUser(EmptyName, QString());
        return;
    }
    // From here each way out has to switch loading on again; a refused question does so inside
    // askUser.
    loadEnabled = false;

    QStringList names;
    // The names are read from the file rather than taken from presetNames, so a preset added since
    // the last refresh still brings up the overwrite question.
    switch (presetFile().list(&names)) {
    case PresetFile::Status::Ok:
        break;
    case PresetFile::Status::Malformed:
        // The name stays in the field: saving again makes a new file.
        setUnreadableFileAside(SaveFailed);
        loadEnabled = true;
        return;
    default:
        // Cannot be opened, or well-formed without a preset store: a save
        // would add nothing.
        askUser(SaveFailed, QString());
        loadEnabled = true;
        return;
    }

    if (names.contains(name)) {
        if (!askUser(AskOverwrite, tr("The name already exists!Overwrite ?")))
            return;
        // The old preset goes and the new one comes last in one change and
        // one write: a failed write keeps the old one.
        overwriteMode = true;
        const bool saved = savePresetValues();
        overwriteMode = false;
        // Refilled after a failed write as well, so the list shows what the file really holds; the
        // copied name is then made current again.
        refreshPresetList();
        selectPreset(name);
        loadEnabled = true;
        if (saved)
            askUser(SaveSucceeded, tr("Success!"));
        return;
    }

    // The list is not refilled here, which leaves the typed name in the field for another try.
    if (!savePresetValues()) {
        loadEnabled = true;
        return;
    }
    refreshPresetList();
    selectPreset(name);
    askUser(SaveSucceeded, tr("Success!"));
    loadEnabled = true;
}

void CParameterSettingLog::onRemoveParameter()
{
    const QString name = currentPresetName();
    // This looks at the names of the last refresh, not at the file; a name missing from the file
    // is caught by the NotFound case below.
    if (name.isEmpty() || name == placeholderText || presetNames.isEmpty()) {
        askUser(NothingToRemove, QString());
        return;
    }
    loadEnabled = false;
    if (!askUser(AskRemove, tr("Are you sure you want to delete the current parameter settings?")))
        return;

    PresetFile file = presetFile();
    switch (file.remove(name)) {
    case PresetFile::Status::Ok:
        refreshPresetList();
        // Told only once the file holds the change.
        askUser(Removed, tr("The setting has been deleted."));
        break;
    case PresetFile::Status::Unreadable:
    case PresetFile::Status::WriteFailed:
    case PresetFile::Status::TooLarge:
        askUser(RemoveFailed, QString());
        refreshPresetList();
        break;
    case PresetFile::Status::NothingSaved:
        askUser(NothingToRemove,
                tr("Failed to delete parameter setting!  There`s no parameter setting saved in the list."));
        break;
    case PresetFile::Status::NotFound:
        // No refresh here: the name stays in the field, where it can be corrected.
        askUser(InvalidName, tr("Delete ") + name + tr("  parameter failed! No such name in the list.Please check again!"));
        break;
    case PresetFile::Status::Malformed:
        setUnreadableFileAside(RemoveFailed);
        refreshPresetList();
        break;
    default:
        // No preset store: nothing is written.
        refreshPresetList();
        break;
    }
    loadEnabled = true;
}

void CParameterSettingLog::onRemoveAllParameter()
{
    if (presetNames.isEmpty()) {
        askUser(NothingToRemove, QString());
        return;
    }
    // Asked before loading is switched off, so a refusal has nothing to undo.
    if (!askUser(AskRemoveAll, tr("Are you sure to delete all parameter setting ?")))
        return;
    loadEnabled = false;

    PresetFile file = presetFile();
    switch (file.removeAll()) {
    case PresetFile::Status::Ok:
        refreshPresetList();
        loadEnabled = true;
        askUser(AllRemoved, tr("All settings have been deleted!"));
        return;
    case PresetFile::Status::Unreadable:
    case PresetFile::Status::WriteFailed:
    case PresetFile::Status::TooLarge:
        askUser(RemoveFailed, QString());
        break;
    case PresetFile::Status::Malformed:
        setUnreadableFileAside(RemoveFailed);
        refreshPresetList();
        break;
    default:
        refreshPresetList();
        break;
    }
    loadEnabled = true;
}

void CParameterSettingLog::onCurrentIndexChanged(const QString& text)
{
    if (text == placeholderText) {
        nameEdit->deselect();
        nameEdit->setCursorPosition(0);
        return;
    }
    if (!loadEnabled)
        return;
    loadEnabled = false;
    // The placeholder entry goes once something else is picked. With the placeholder, A and B
    // listed, picking B at entry 2 leaves it at entry 1. The next refresh or Escape puts the
    // placeholder back.
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemText(i) == placeholderText) {
            comboBox->removeItem(i);
            break;
        }
    }
    loadEnabled = true;
    // Return on typed text also arrives here, and text that names no known preset loads nothing.
    if (presetNames.contains(text)) {
        // Disabled before loading, because loadPresetValues enables the controls again itself when
        // it fails; the other order would leave them disabled.
        setControlsEnabled(false);
        loadPresetValues(text);
    }
}

void CParameterSettingLog::onAlgValueChanged() {}

void CParameterSettingLog::onMouseMoveFilter() {}

void CParameterSettingLog::onshoworhidewidget(bool checked)
{
    if (checked) {
        widget_setting->show();
        // Unfolding reads the file again and puts the placeholder back in the name field.
        refreshPresetList();
    } else {
        widget_setting->hide();
    }
}

void CParameterSettingLog::oncomboBoxeditChanged(const QString& text)
{
    // A text of 30 characters is kept; one of 31 is replaced by the last text that fitted. Setting
    // that text enters this slot again, where it passes the length test and the nesting ends.
    if (text.size() > kMaxNameField)
        comboBox->setEditText(lastEditText);
    else
        lastEditText = text;
}

void CParameterSettingLog::oncomboBoxeditFinished()
{
    // A name left empty or made up of spaces gives way to the placeholder through a full refresh.
    const QString shown = nameEdit->displayText();
    if (shown.isEmpty() || isBlank(shown))
        refreshPresetList();
}

void CParameterSettingLog::keyPressEvent(QKeyEvent* event)
{
    // Only Escape without modifiers is taken over; other keys keep the dialog's usual handling.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    // Back to the placeholder, selected, so that typing starts afresh; the
    // list is not read again, nothing is loaded. A pick has taken the
    // placeholder's entry out of the list: it comes back, or the first
    // preset would stay current behind the placeholder's text and Return
    // would load it.
    int entry = comboBox->findText(placeholderText, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // The search is exact and case-sensitive, so a preset whose name differs from the placeholder
    // only in case is not mistaken for it.
    if (entry < 0) {
        entry = 0;
        comboBox->insertItem(entry, placeholderText);
    }
    comboBox->setCurrentIndex(entry);
    comboBox->setEditText(placeholderText);
    nameEdit->selectAll();
}

bool CParameterSettingLog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        // The cast is valid because all three event types carry a QKeyEvent. This test comes
        // before the enabled check, so Tab is swallowed even while the controls are disabled.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Tab (and Shift+Tab) would carry the focus out of the name field.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    // While a preset loads, the pointer entering the name field must not take the focus or change
    // the selection.
    if (!comboBox->isEnabled() || !nameEdit->isEnabled())
        return false;
    if (watched == nameEdit && type == QEvent::Enter) {
        // Typing then replaces the placeholder or the old name.
        nameEdit->setFocus();
        nameEdit->setCursorPosition(0);
        nameEdit->selectAll();
        comboBox->update();
    } else if (watched == comboBox && type == QEvent::KeyPress) {
        qDebug() << "key pressed...";
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Enter && (key->modifiers() & Qt::KeypadModifier))
            qDebug() << "pressed enter key...";
    }
    return false;
}

// Mouse events arrive already accepted, so not calling the base class is enough to keep them from
// the parent.
void CParameterSettingLog::mousePressEvent(QMouseEvent*) {}

void CParameterSettingLog::mouseMoveEvent(QMouseEvent*) {}
