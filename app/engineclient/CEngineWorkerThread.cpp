/*
 * Forwards an engine log line as a signal tagged with the current command id, if the channel
 * passes forwardsChannel().
 */
#include "CEngineWorkerThread.h"

namespace Vesk {

CEngineWorkerThread::CEngineWorkerThread(QObject* parent)
    : QThread(parent)
{
}

void CEngineWorkerThread::onLogMessage(const QString& message, ELogMessageLevel level, int channel, const QString&)
{
    if (forwardsChannel(channel))
        emit log(message, level, channel, m_cmdId);
}

} // namespace Vesk
