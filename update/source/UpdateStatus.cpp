#include "UpdateStatus.h"

#include <QCoreApplication>

#include "CBegingUpdater.h"
#include "ResultCode.h"

namespace Updater {

namespace {

QString workingText()
{
    return QCoreApplication::translate("CBegingUpdater", "Updating…");
}

} // namespace

void onUpdateStatus(UpdateStatusWord word)
{
    UpdaterState& state = updaterState();
    CBegingUpdater* updater = state.updater;

    if ((word & 0x00FF0000u) != 0) {
        // Written before closedlg is emitted: the GUI thread reads it after
        // the loop that delivers closedlg has ended.
        state.resultCode.store(static_cast<int>(word >> 16));
        if (updater)
            emit updater->closedlg();
        return;
    }
    if ((word & 0x0000FF00u) != 0) {
        if (updater)
            emit updater->downloadProgress(static_cast<int>(word >> 8));
        return;
    }
    const unsigned step = word & 0xFFu;
    if (step == 10) {
        // Every patch applied: the only report of success.
        state.resultCode.store(Result::Success);
        if (updater)
            emit updater->closedlg();
        return;
    }
    if (!updater)
        return;
    switch (step) {
    case 0: // sockets started
    case 1: // local version known
    case 3: // a download begins
    case 4: // applying begins
    case 5: // a patch file is opened
    case 8: // an add-file record
    case 9: // a modify record
        emit updater->setText(workingText());
        break;
    case 2: // newer patches listed
        emit updater->setText(QCoreApplication::translate("CBegingUpdater", "New version downloaded successfully!"));
        break;
    case 6: // a payload has been read: too late to cancel
        emit updater->disableButton();
        emit updater->setText(workingText());
        break;
    default: // 7, and anything above 10
        break;
    }
}

} // namespace Updater
