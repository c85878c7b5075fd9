/*
 * Drains a command queue on a worker thread and forwards engine log lines as a signal. run()
 * repeats queue passes, each of which may hand commands to execute() together with their command
 * id, until the queue reports that it is done. The destructor ends that loop through the queue's
 * stop request and only then lets the engine go.
 */
#include "CPostProcessThread.h"

namespace Vesk {

CPostProcessThread::CPostProcessThread(bool isSmall, QObject* parent)
    : QThread(parent)
    , m_isSmall(isSmall)
{
}

CPostProcessThread::~CPostProcessThread()
{
    // The order matters: run() ends only when runPass returns false, so wait() without the stop
    // request could block for good. The engine is released last because the worker may use it
    // until its loop has ended.
    m_queue.requestStop();
    wait();
    releaseEngine();
}

bool CPostProcessThread::initEngine(CImageEntity*, CImageEntity*, CImageEntity*)
{
    releaseEngine();
    return true;
}

void CPostProcessThread::releaseEngine()
{
    // Called from initEngine before anything is built, as well as from the destructor, so it has
    // to cope with an engine that was never created.
    m_engine.release(this);
}

bool CPostProcessThread::postCommand(int, int, int, bool, bool) { return true; }
bool CPostProcessThread::postIntList(int, const QVector<int>&, int, bool) { return true; }
bool CPostProcessThread::postPoints(int, const QPolygon&, int, bool) { return true; }
bool CPostProcessThread::postDoubleList(int, const QVector<double>&, int, bool) { return true; }
bool CPostProcessThread::postGetPreview(double, double, double, double, double, double, double, double, double,
                                        double, int, int, bool)
{
    return true;
}
bool CPostProcessThread::postSave(const QString&, int, int, bool, int, bool) { return true; }
bool CPostProcessThread::postEnable(int, bool) { return true; }
void CPostProcessThread::setOrgSize(int, int) { }
void CPostProcessThread::applyParameterSet(const ParameterValues&, const QPolygon&) { }

bool CPostProcessThread::viewWindow(double, double, double, double, int, int, double, int, ViewWindow*)
{
    return false;
}

void CPostProcessThread::onLogMessage(const QString& message, ELogMessageLevel level, int channel, const QString&)
{
    // Channel 0 stays inside the engine. Other lines carry the id the queue holds as current at
    // the moment of logging.
    if (channel != 0)
        emit log(message, level, channel, m_queue.currentCmdId());
}

void CPostProcessThread::run()
{
    // The work happens in the loop condition, so the body is empty. The lambda runs on this thread
    // and is the only route from the queue to execute().
    while (m_queue.runPass([this](const PipelineCommand& command, int cmdId) { execute(command, cmdId); })) {
    }
}

bool CPostProcessThread::post(const PipelineCommand&, const QString&) { return true; }
void CPostProcessThread::execute(const PipelineCommand&, int) { }
void CPostProcessThread::executeSetter(const PipelineCommand&, int) { }
void CPostProcessThread::executeBlend(const PipelineCommand&, int) { }
void CPostProcessThread::executeNoise(int, int) { }
void CPostProcessThread::executeWhiteBalanceReport(int) { }
void CPostProcessThread::executeCutAndRotate(int) { }
void CPostProcessThread::executeRecompute(int) { }
void CPostProcessThread::executePreview(const PipelineCommand&, int) { }
void CPostProcessThread::executeCrop(const PipelineCommand&, int) { }
void CPostProcessThread::executeSave(const PipelineCommand&, int) { }
void CPostProcessThread::executeEnable(const PipelineCommand&, int) { }
void CPostProcessThread::answerUnsupported(int, int) { }
void CPostProcessThread::fillNodeTable() { }

} // namespace Vesk
