// The Update program's windows (progress window in its states, the result
// box with each result picture) and the progress bar of both programs.
#include "Screens.h"

#include "CProgressBar.h"
#include "UpdateDialog.h"
#include "UpdaterInformationDlg.h"
#include "ResultCode.h"
#include "UpdateMessages.h"
#include "UpdaterState.h"

#include <QApplication>

namespace {

// The updater runs without the main program's style sheet.
class WithoutProgramStyle
{
public:
    WithoutProgramStyle() : m_saved(qApp->styleSheet()) { qApp->setStyleSheet(QString()); }
    ~WithoutProgramStyle() { qApp->setStyleSheet(m_saved); }

private:
    QString m_saved;
};

QImage progressWindow(int percent, bool applying)
{
    WithoutProgramStyle plain;
    QImage shot;
    {
        UpdateDialog dialog;
        dialog.onDownloadProcess(percent);
        if (applying)
            dialog.onDisableBtn();
        dialog.show();
        QApplication::processEvents();
        shot = dialog.grab().toImage();
    }
    Updater::updaterState().progressBar = nullptr;
    return shot;
}

QImage resultBox(int tip)
{
    WithoutProgramStyle plain;
    Updater::CInformationDlg box;
    box.setPicture(QStringLiteral(":/res/update/image/tip%1.png").arg(tip));
    box.show();
    QApplication::processEvents();
    return box.grab().toImage();
}

// The ends a picture cannot tell: the box says what is wrong and what to
// do, with the journal's or the download folder's path (a long, typical
// install folder).
QImage resultWords(int code)
{
    WithoutProgramStyle plain;
    Updater::CInformationDlg box;
    box.setMessage(Updater::resultMessage(code, QStringLiteral("/home/photographer/Applications/HDR Brivane")));
    box.show();
    QApplication::processEvents();
    return box.grab().toImage();
}

QImage batchBar(int percent)
{
    CProgressBar bar;
    bar.setValue(percent);
    return bar.grab().toImage();
}

} // namespace

BRIVANE_SCREEN(updateProgressStart, "update_progress_0") { return progressWindow(0, false); }
BRIVANE_SCREEN(updateProgress37, "update_progress_37") { return progressWindow(37, false); }
BRIVANE_SCREEN(updateProgressApplying, "update_progress_100_applying") { return progressWindow(100, true); }
BRIVANE_SCREEN(updateResultUpdated, "update_result_tip1_updated") { return resultBox(1); }
BRIVANE_SCREEN(updateResultUpToDate, "update_result_tip2_up_to_date") { return resultBox(2); }
BRIVANE_SCREEN(updateResultFailed, "update_result_tip3_failed") { return resultBox(3); }
BRIVANE_SCREEN(updateResultCancelled, "update_result_tip4_cancelled") { return resultBox(4); }
BRIVANE_SCREEN(updateResultJournalUnreadable, "update_result_journal_unreadable")
{
    return resultWords(Updater::Result::JournalUnreadable);
}
BRIVANE_SCREEN(updateResultJournalUntrusted, "update_result_journal_untrusted")
{
    return resultWords(Updater::Result::JournalUntrusted);
}
BRIVANE_SCREEN(updateResultDownloadFolderOutside, "update_result_download_folder_outside")
{
    return resultWords(Updater::Result::DownloadFolderOutside);
}
BRIVANE_SCREEN(batchProgressEmpty, "batch_progressbar_0") { return batchBar(0); }
BRIVANE_SCREEN(batchProgressOne, "batch_progressbar_1") { return batchBar(1); }
BRIVANE_SCREEN(batchProgressHalf, "batch_progressbar_50") { return batchBar(50); }
BRIVANE_SCREEN(batchProgressFull, "batch_progressbar_100") { return batchBar(100); }
