/*
 * Passes percentages to the calling thread's log. Scopes nest like a stack: each restores the log
 * it found, so they must end in reverse order on their own thread.
 */
#include "algorithms/ProgressLog.h"

#include "scene/CLog.h"

#include <QString>

namespace Vesk {

namespace {

thread_local CLog* t_progressLog = nullptr;

} // namespace

ProgressLog::Scope::Scope(CLog* log)
    : m_previous(t_progressLog)
{
    t_progressLog = log;
}

ProgressLog::Scope::~Scope()
{
    t_progressLog = m_previous;
}

CLog* ProgressLog::current()
{
    return t_progressLog;
}

void ProgressLog::write(int channel, int percent)
{
    if (CLog* log = t_progressLog)
        log->logMessage(QString::number(percent), LML_ROUTINE, channel, QString());
}

} // namespace Vesk
