/*
 * Builds the progress window and turns the worker's reports into what it shows. Cancel only raises
 * a flag in the shared updater state; the window stays open until onClose marks the worker as
 * ended, after which reject lets it close.
 */
#include "UpdateDialog.h"

#include <QBitmap>
#include <QPixmap>

#include "CProgressBar.h"
#include "UpdaterState.h"

namespace {

const char* const kProgressBarFolder = ":/res/update/image/progressBar/";

} // namespace

UpdateDialog::UpdateDialog()
    : QDialog(nullptr, Qt::FramelessWindowHint)
{
    setupUi(this);

    const QPixmap background(QStringLiteral(":/res/update/image/background.png"));
    resize(background.size());
    const QBitmap shape = background.mask();
    // A picture without transparency has a null mask; the window then stays a plain rectangle.
    if (!shape.isNull())
        setMask(shape);

    m_progressBar = new CProgressBar(this, QString::fromLatin1(kProgressBarFolder));
    Updater::updaterState().progressBar = m_progressBar;
    m_progressBar->move(36, 92);

    connect(pushButton, &QPushButton::clicked, this, &UpdateDialog::cancelByUsr);

    m_progressBar->setValue(0);
    m_progressBar->repaint();

    labelTxt->hide();
    labelTxt->setText(tr("Retrieving update…"));
}

void UpdateDialog::cancelByUsr()
{
    Updater::updaterState().cancel.store(true);
}

void UpdateDialog::onDownloadProcess(int percent)
{
    // runUpdate sets the shared pointer to null around a run; a report that finds it so is
    // dropped.
    CProgressBar* bar = Updater::updaterState().progressBar;
    if (bar == nullptr)
        return;
    bar->setValue(percent);
    bar->repaint();
}

void UpdateDialog::onSetText(const QString&)
{
}

void UpdateDialog::onClose()
{
    // Must come before close(): QDialog's close event goes through reject(), which does nothing
    // while this is false.
    m_workerEnded = true;
    close();
}

void UpdateDialog::onDisableBtn()
{
    pushButton->setEnabled(false);
}

void UpdateDialog::reject()
{
    // Escape and a window-system close both arrive here.
    if (m_workerEnded)
        QDialog::reject();
}
