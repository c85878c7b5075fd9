/*
 * Runs one update check on its own thread, working from copies of prefix, folder and key held in
 * members.
 */
#include "checkUpdateThread.h"

#include "InstanceGuard.h"
#include "UpdateCheck.h"
#include "UpdateSettings.h"
#include "UpdateSignature.h"

checkUpdateThread::checkUpdateThread(const QString& prefix, QObject* parent)
    : QThread(parent)
    , m_prefix(prefix.toLocal8Bit().toStdString())
    , m_folder(UpdateCheck::programFolder())
    , m_publicKey(Updater::builtInUpdatePublicKey())
{
}

checkUpdateThread::~checkUpdateThread()
{
    // Must come before wait(), which would otherwise last until the check's requests ended by
    // themselves.
    m_abort = true;
    wait();
    closeInstanceGuard();
}

void checkUpdateThread::run()
{
    const int result = UpdateCheck::checkForUpdates(m_prefix, m_folder, m_publicKey, &m_abort);
    m_result = result;
    if (result == UpdateCheck::Check::Found)
        UpdateSettings::setNeedUpdate(true);
}
