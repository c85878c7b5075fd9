#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until done() holds or timeoutMs has passed (a bound
// for a broken run, not a measure of speed). Returns done().
template <class Done>
bool waitUntil(Done done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && !timer.hasExpired(timeoutMs)) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}
