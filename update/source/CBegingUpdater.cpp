#include "CBegingUpdater.h"

#include "UpdateDialog.h"

CBegingUpdater::CBegingUpdater()
    : m_dialog(new UpdateDialog)
{
    // Automatic connections: the emitter's thread decides, and the worker's
    // emissions are queued into the GUI thread.
    connect(this, &CBegingUpdater::downloadProgress, m_dialog, &UpdateDialog::onDownloadProcess);
    connect(this, &CBegingUpdater::setText, m_dialog, &UpdateDialog::onSetText);
    connect(this, &CBegingUpdater::closedlg, m_dialog, &UpdateDialog::onClose);
    connect(this, &CBegingUpdater::disableButton, m_dialog, &UpdateDialog::onDisableBtn);
}

CBegingUpdater::~CBegingUpdater()
{
    delete m_dialog;
}
