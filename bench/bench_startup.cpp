// The start-up check of the engine files (checkPipelines), which every start
// of the program runs before the engine client exists: min and median of 20
// runs over the shipped settings files and scenes. Runs in the program's
// folder (the bin folder), where they are:
//   build/release/bin/bench_startup
// The engine's own banner goes to standard output; the figures go to
// standard error.

#include "PipelineCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    const int runs = 20;
    std::vector<double> ms;
    int problems = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        problems += Vesk::checkPipelines().size();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::fprintf(stderr, "checkPipelines over %d settings files: min %.1f ms, median %.1f ms (%d problems)\n",
                 int(QDir().entryList({QStringLiteral("*.cfg")}, QDir::Files).size()), ms.front(), ms[ms.size() / 2],
                 problems);
    return problems == 0 ? 0 : 1;
}
