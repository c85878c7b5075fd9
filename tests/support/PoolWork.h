#pragma once

// Lets the pictures that the GUI hands to pool threads come back: waits for
// the global pool's tasks and delivers their queued results (a delivery may
// start further work, hence the few rounds).

#include <QCoreApplication>
#include <QThreadPool>

inline void finishPoolWork()
{
    for (int round = 0; round < 4; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Only waits: the results stay queued until the next event processing, as
// when the GUI thread is still busy with newer events.
inline void waitForPoolTasks()
{
    QThreadPool::globalInstance()->waitForDone();
}
