/*
 * Holds one job's text and command id for a worker thread that reports its end with finished(),
 * and releases its engine only after wait() has returned.
 */
#include "CBatchThread.h"

namespace Vesk {

CBatchThread::CBatchThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CBatchThread::~CBatchThread()
{
    stop();
    wait();
    m_engine.release(this);
}

bool CBatchThread::initEngine(const QString& jobText, int cmdId)
{
    m_engine.create(QStringLiteral("batch.cfg"), this);
    m_jobText = jobText;
    m_cmdId = cmdId;
    return true;
}

void CBatchThread::pause()
{
}

void CBatchThread::stop()
{
}

void CBatchThread::run()
{
    emit finished(0, QStringLiteral("exitBatch"), m_cmdId);
}

} // namespace Vesk
