/*
 * Drives one batch run from the window: a start passes a chain of checks, the choices become a job
 * text for gVxClient, and the client's reports come back through updateBatchMsg() to
 * onBatchProcessDeal(), which moves the percentage and ends the run. The enabled state of startBtn
 * is the run flag that starting, stopping and closing test. Stopping only asks the client; the
 * window turns idle when a later report says so. Folders picked by browsing are kept in the user
 * settings and read back with the default choices.
 */
#include "CBatch.h"

#include "BatchFiles.h"
#include "BatchJobState.h"
#include "BatchJobText.h"
#include "CBatchSettingParams.h"
#include "CFileDialogs.h"
#include "CInformationDlg.h"
#include "CProgressBar.h"
#include "CVxClient.h"
#include "UserSettings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardPaths>

namespace {

const QString kGroup = QStringLiteral("veverudarevaro");
const QString kLastOpenPath = QStringLiteral("lastopenpath");
const QString kLastInputPath = QStringLiteral("lastIputpath");
const QString kLastOutputPath = QStringLiteral("lastOputpath");

} // namespace

CBatch::CBatch(QWidget* parent, CMainWindow* mainWindow)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_mainWindow(mainWindow)
{
    setupUi(this);
    // m_settings and m_progress must exist before loadLastPaths() below, which sets both of them.
    m_settings = new CBatchSettingParams(this, Qt::FramelessWindowHint);
    m_progress = new CProgressBar(this);
    m_progress->move(18, 390);
    // The painted bar lies over the standard one, which stays underneath.
    m_progress->raise();
    label_8->raise();
    loadLastPaths();

    connect(inputBrowse, &QPushButton::clicked, this, &CBatch::onOpenIputBrowse);
    connect(outputBrowse, &QPushButton::clicked, this, &CBatch::onOpenOutputBrowse);
    connect(setBt_1, &QPushButton::released, this, &CBatch::onSettingDeal);
    connect(setBt_2, &QPushButton::released, this, &CBatch::onSettingDeal);
    connect(setBt_3, &QPushButton::released, this, &CBatch::onSettingDeal);
    connect(startBtn, &QPushButton::clicked, this, &CBatch::onStartBatch);
    connect(stopBtn, &QPushButton::clicked, this, &CBatch::onStopBatch);
    connect(closeBtn, &QPushButton::clicked, this, &QWidget::close);
    connectClient();

    adjustSize();
    setFixedSize(625, 421);
    pauseBtn->hide();

    // Built once and kept hidden. Its visibility doubles as the sign that a stop was asked for:
    // onBatchProcessDeal() leaves the percentage alone while it shows.
    m_cancelNotice = new CInformationDlg(this, tr("Task is being cancelled..."));
    m_cancelNotice->setMessageId(14);
    m_cancelNotice->hide();
}

CBatch::~CBatch()
{
    delete m_settings;
    m_settings = nullptr;
    delete m_cancelNotice;
    m_cancelNotice = nullptr;
    m_mainWindow = nullptr;
}

void CBatch::connectClient()
{
    // The handle tests true while the connection lives, so repeated calls do not connect twice and
    // deliver each report twice. Without a client nothing happens, and a later call can still
    // connect.
    if (m_clientConnection || !gVxClient)
        return;
    m_clientConnection = connect(gVxClient, &Vesk::CVxClient::updateBatchMsg, this, &CBatch::onBatchProcessDeal);
}

void CBatch::resetDialog()
{
    // Left set, a request from an earlier run would close the window at the first report of the
    // next one.
    m_exitRequested = false;
    loadLastPaths();
}

// Puts back the default choices as well as the two folders. It does not ask whether a run is on,
// so it belongs between runs.
void CBatch::loadLastPaths()
{
    m_mode = Vesk::BatchModeCompose;
    m_overwrite = true;
    {
        auto settings = UserSettings::open();
        settings->beginGroup(kGroup);
        inputLineEdit->setText(settings->value(kLastInputPath).toString());
        outputLineEdit->setText(settings->value(kLastOutputPath).toString());
        settings->endGroup();
    }
    inputLineEdit->setCursorPosition(0);
    outputLineEdit->setCursorPosition(0);
    comboBox->setCurrentIndex(2);
    setBt_2->setEnabled(false);
    setBt_3->setEnabled(false);
    ltbBt->setChecked(true);
    alignBt->setChecked(true);
    saveJpgCheckBox->setChecked(true);
    Bt_NoAntighost->setChecked(true);
    saveHdrCheckBox->setChecked(false);
    pauseBtn->setEnabled(false);
    stopBtn->setEnabled(false);
    label_8->setText(tr(" 0%"));
    progressBar->setValue(0);
    m_progress->setValue(0);
    // The mode comes first because onResetPanel() resets only the chosen operator's sliders, here
    // the Balancer's, along with the shared adjustments.
    m_settings->setMode(CBatchSettingParams::Balancer);
    m_settings->onResetPanel();
}

// Shows the picked folder in the field and saves it under the key at once, whether or not a batch
// is started afterwards. An empty answer leaves field and settings as they were.
void CBatch::browse(QLineEdit* field, const QString& key)
{
    QString start;
    {
        auto settings = UserSettings::open();
        settings->beginGroup(kGroup);
        // The main window writes lastopenpath once the user has opened a
        // file; before that the dialog starts in the documents folder.
        if (settings->contains(kLastOpenPath))
            start = QFileInfo(settings->value(kLastInputPath).toString()).path();
        else
            start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        settings->endGroup();
    }
    // Through the program's one set of file dialogs (folders only, links
    // not resolved), which tests can answer as a user would.
    const QString folder = CFileDialogs::instance().existingDirectory(this, tr("Open Folder"), start);
    if (folder.isEmpty())
        return;
    field->setText(folder);
    field->setCursorPosition(0);
    auto settings = UserSettings::open();
    settings->beginGroup(kGroup);
    settings->setValue(key, folder);
    settings->endGroup();
}

void CBatch::onOpenIputBrowse()
{
    browse(inputLineEdit, kLastInputPath);
}

void CBatch::onOpenOutputBrowse()
{
    browse(outputLineEdit, kLastOutputPath);
}

void CBatch::onSettingDeal()
{
    const QObject* button = sender();
    const int mode = button ? button->property("mode").toInt() : 0;
    // Set before exec(), since the dialog's OK and Cancel act on the sliders of the current mode.
    m_settings->setMode(mode);
    m_settings->exec();
}

int CBatch::groupSize() const
{
    // Reads the entry's text, not its index, as the job does, so the predicted groups match the
    // ones asked for.
    return comboBox->currentText().toInt();
}

QStringList CBatch::groupFirstFiles() const
{
    // The worker's own listing (sorted by name) and group walk: the window
    // must predict the names the worker will write.
    const QStringList entries =
        Vesk::listBatchFolder(inputLineEdit->text(), Vesk::batchNameFilters(Vesk::BatchModeCompose));
    QStringList firsts;
    for (const Vesk::BatchGroup& group : Vesk::formBatchGroups(entries, groupSize()))
        firsts << group.files.first();
    return firsts;
}

// Returns the number of the answer; the callers read 1 as Yes. exec() runs its own event loop, so
// client reports can arrive while the question stands.
int CBatch::showQuestion(int messageId, const QString& text)
{
    CInformationDlg dialog(this, text);
    dialog.setMessageId(messageId);
    dialog.exec();
    // A question left without a button answers No.
    return dialog.answer();
}

// Returns true when the run may start. It settles m_overwrite on the way, so it must run before
// the job text is built; with no clash m_overwrite stays true without a question.
bool CBatch::checkInputs()
{
    const QStringList firsts = groupFirstFiles();
    if (firsts.isEmpty()) {
        showQuestion(11, tr("There is no suitable image in the directory!"));
        return false;
    }
    // A No answers only the start at hand: every start asks afresh.
    m_overwrite = true;
    if (outputExists(m_mode, firsts)) {
        const int answer = showQuestion(9, tr("A file with the same name already exists. Do you wish to overwrite it?"));
        // Only Yes overwrites the user's files.
        m_overwrite = answer == 1;
    }
    return m_overwrite;
}

// Tells whether a file the worker would write is already in the output folder. Names are claimed
// in group order because the suffix depends on it: two groups both named a give a and a_2. Each
// group uses one name for both formats.
bool CBatch::outputExists(int mode, const QStringList& firstFiles)
{
    Q_UNUSED(mode) // the window runs the group mode only
    // The worker numbers a name given twice in one job ("_2", ...): predict
    // with the same rule.
    Vesk::BatchOutputNames names;
    QStringList planned;
    for (const QString& first : firstFiles)
        planned << names.claim(Vesk::groupOutputName(first, groupSize()));
    const QString folder = outputLineEdit->text() + QLatin1Char('/');
    if (saveJpgCheckBox->isChecked())
        for (const QString& name : planned)
            if (QFileInfo::exists(folder + name + QStringLiteral(".jpg")))
                return true;
    if (saveHdrCheckBox->isChecked())
        for (const QString& name : planned)
            if (QFileInfo::exists(folder + name + QStringLiteral(".hdr")))
                return true;
    return false;
}

void CBatch::setControlsEnabled(bool on)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{inputBrowse, outputBrowse, comboBox, noAlignBt, alignBt,
                                                           ltbBt, lteBt, ftcBt, saveHdrCheckBox, saveJpgCheckBox,
                                                           Bt_Antighost, Bt_NoAntighost, closeBtn})
        widget->setEnabled(on);
    // Only the settings button of the checked operator follows, so ending a run does not enable
    // the buttons of operators not chosen.
    if (ltbBt->isChecked())
        setBt_1->setEnabled(on);
    else if (lteBt->isChecked())
        setBt_2->setEnabled(on);
    else if (ftcBt->isChecked())
        setBt_3->setEnabled(on);
}

void CBatch::showMessage(int messageId)
{
    auto* dialog = new CInformationDlg(this);
    dialog->setMessageId(messageId);
    dialog->exec();
    delete dialog;
}

// A refused check leaves the controls as they were. The existence tests must stay ahead of the
// canonicalFilePath() comparison: that call gives an empty string for a missing path, and two
// empty strings would count as the same folder.
void CBatch::onStartBatch()
{
    if (!startBtn->isEnabled())
        return;
    const QString input = inputLineEdit->text();
    const QString output = outputLineEdit->text();
    // A folder the job text cannot carry exactly would reach the worker as
    // another one (or as none): refused like a missing one.
    if (!QFileInfo::exists(input)) {
        showMessage(16);
        return;
    }
    if (!Vesk::batchJobCanCarry(input)) {
        showQuestion(16, tr("The input folder's name holds characters a batch job cannot carry."));
        return;
    }
    if (!QFileInfo::exists(output)) {
        showMessage(17);
        return;
    }
    if (!Vesk::batchJobCanCarry(output)) {
        showQuestion(17, tr("The output folder's name holds characters a batch job cannot carry."));
        return;
    }
    if (!saveJpgCheckBox->isChecked() && !saveHdrCheckBox->isChecked()) {
        showMessage(18);
        return;
    }
    // Resolved folders: a link or a trailing "/" must not let the outputs
    // land among the inputs.
    if (input == output || QFileInfo(input).canonicalFilePath() == QFileInfo(output).canonicalFilePath()) {
        showMessage(19);
        return;
    }
    const QStringList entries = Vesk::listBatchFolder(input, Vesk::batchNameFilters(Vesk::BatchModeCompose));
    // Counts files against the chosen entry's position: with index 2, a folder of 2 files is
    // refused and one of 3 goes on.
    if (entries.size() < comboBox->currentIndex() + 1) {
        showMessage(15);
        return;
    }

    // Marks the window busy before checkInputs(), whose questions run an event loop; a refusal has
    // to undo it.
    startBtn->setEnabled(false);
    if (!checkInputs()) {
        startBtn->setEnabled(true);
        return;
    }

    setControlsEnabled(false);
    label_8->setText(tr(" 0%"));
    progressBar->setValue(0);
    m_progress->setValue(0);
    label_8->show();
    progressBar->show();
    pauseBtn->setEnabled(true);
    stopBtn->setEnabled(true);

    Vesk::BatchJobChoices choices;
    choices.inputFolder = input;
    choices.outputFolder = output;
    choices.overwrite = m_overwrite;
    choices.jpegOutput = saveJpgCheckBox->isChecked();
    choices.hdrOutput = saveHdrCheckBox->isChecked();
    choices.mode = m_mode;
    choices.groupSize = comboBox->currentText();
    choices.alignment = alignBt->isChecked();
    choices.antiGhost = Bt_Antighost->isChecked();
    // The numbers run from 0 to 3 like the tone mapping types in CBatchJobReader; 0, no operator,
    // remains when none is checked.
    choices.toneMapping = ltbBt->isChecked() ? 1 : lteBt->isChecked() ? 2 : ftcBt->isChecked() ? 3 : 0;
    const CBatchSettingParams& s = *m_settings;
    // The values of all three operators go along, whichever one is chosen. They are slider
    // positions, not the numbers in the fields: a reset sets the temperature slider to 4500 while
    // its field shows 0.
    choices.ltbStrength = s.horizontalSlider->value();
    choices.ltbLocalLighting = s.horizontalSlider_2->value();
    choices.lteStrength = s.horizontalSlider_3->value();
    choices.lteFillLight = s.horizontalSlider_4->value();
    choices.ftcStrength = s.horizontalSlider_5->value();
    choices.temperature = s.horizontalSlider_batch_setting_Temp->value();
    choices.tint = s.horizontalSlider_batch_setting_Tint->value();
    choices.brightness = s.horizontalSlider_brightness->value();
    choices.contrast = s.horizontalSlider_Contrast->value();
    choices.saturation = s.horizontalSlider_Saturation->value();
    choices.whitePoint = s.horizontalSlider_batchsetting_WhitePoint->value();
    choices.blackPoint = s.horizontalSlider_batchsetting_BlackPoint->value();
    choices.noise = s.horizontalSlider_batchsetting_Noise->value();
    const QString text = Vesk::writeBatchJob(choices);

    // The client may have appeared since the constructor ran; connecting before startBatch() keeps
    // the first reports from being missed.
    connectClient();
    if (gVxClient)
        gVxClient->startBatch(text, Vesk::CommandId::Batch);
}

// Asks for a stop; the controls stay locked until onBatchProcessDeal() gets the closing report.
void CBatch::onStopBatch()
{
    if (startBtn->isEnabled())
        return;
    m_cancelNotice->show();
    stopBtn->setEnabled(false);
    pauseBtn->setEnabled(false);
    pauseBtn->setText(tr("Pause"));
    if (gVxClient)
        gVxClient->stopBatch();
}

void CBatch::showProgress(int percent)
{
    label_8->setText(tr(" %1%").arg(percent));
    progressBar->setValue(percent);
    m_progress->setValue(percent);
}

// Brings the window back to idle. Enabling startBtn is what lets closeEvent() pass without a
// question.
void CBatch::endRun()
{
    setControlsEnabled(true);
    startBtn->setEnabled(true);
    pauseBtn->setEnabled(false);
    pauseBtn->setText(tr("Pause"));
    stopBtn->setEnabled(false);
}

// Reads one comma-separated report: field 0 is the zero-based index, 1 the total, 3 the stop flag,
// 4 the number processed; field 2 is not used. The run ends with the last index or with a stop
// flag. Text that is no number reads as 0.
void CBatch::onBatchProcessDeal(const QString& sMsg, int iCmdId)
{
    Q_UNUSED(iCmdId)
    const QStringList fields = sMsg.split(QLatin1Char(','));
    if (fields.size() < 5)
        return; // not a report of the group mode: nothing to read
    const int index = fields.at(0).toInt();
    const int total = fields.at(1).toInt();
    const bool stopped = fields.at(3).toInt() != 0;
    const int processed = fields.at(4).toInt();

    if (total <= 0) {
        // The worker's report over nothing (it found no file to process):
        // the run is over, and there is no percentage to show.
        if (!stopped)
            return;
        m_cancelNotice->hide();
        showQuestion(11, tr("There is no suitable image in the directory!"));
        endRun();
    } else {
        // The index counts from 0, so one is added: index 1 of 4 gives 50, and the last one, 3,
        // gives 100. Integer division rounds down, as with 33 for the first of 3.
        const int percent = (index + 1) * 100 / total;
        if (!m_cancelNotice->isVisible())
            showProgress(percent);
        m_cancelNotice->hide();
        // Tested before the stop flag, so a stop that arrives with the last item still counts as a
        // finished run. The id tells whether the processed count reached the total (8) or not
        // (13).
        if (index + 1 == total) {
            showQuestion(processed == total ? 8 : 13, tr("Batch processing has completed!"));
            endRun();
        } else if (stopped) {
            showQuestion(13, tr("Batch processing has completed Illegality!"));
            setControlsEnabled(true);
            progressBar->setValue(100);
            startBtn->setEnabled(true);
            // Idle as after the last report: no stop left to ask for.
            stopBtn->setEnabled(false);
            pauseBtn->setEnabled(false);
        }
    }
    // Carries out the exit asked for in closeEvent(). After an ended run startBtn is enabled
    // again, so this close() is accepted without another question.
    if (m_exitRequested)
        close();
}

void CBatch::closeEvent(QCloseEvent* event)
{
    if (startBtn->isEnabled()) {
        event->accept();
        QDialog::closeEvent(event);
        return;
    }
    const int answer = showQuestion(10, tr("Do you want to exit the Batch Processing?"));
    if (answer == 1) {
        // The close is put off: onBatchProcessDeal() does it once a report arrives. The flag is
        // set before the stop so that no report can slip in ahead of it.
        m_exitRequested = true;
        onStopBatch();
        event->ignore();
    } else if (answer == 2) {
        event->ignore();
    } else {
        event->accept();
    }
}

void CBatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        // A frameless window has no title bar; the top 30 pixels, y from 0 to 29, stand in for it.
        m_dragging = event->pos().y() < 30;
    }
    QDialog::mousePressEvent(event);
}

void CBatch::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}

void CBatch::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CBatch::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape, even in the middle of a run.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
