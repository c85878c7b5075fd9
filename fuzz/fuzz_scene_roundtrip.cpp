// Round trip of the project file: whatever the reader accepts is saved, read
// back and saved again, twice. The first save may normalise (characters a
// file cannot hold become U+FFFD, and names sort anew); from then on a save
// must read back to itself, else something read was not written, or was
// written in a form that reads differently.
// Run: fuzz_scene_roundtrip <corpus dir> [seeds dir] -max_total_time=600

#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

#include "FuzzEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Vesk;

using FuzzEngine::Engine;
using FuzzEngine::engine;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine();
    return 0;
}

namespace {

QByteArray saveAndRead(Engine& e)
{
    if (!e.manager->saveScene(false))
        return QByteArray();
    QFile file(e.path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& e = engine();
    {
        QFile file(e.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    if (e.manager->loadScene(e.path, false) != 1) {
        e.manager->terminateScene();
        return 0;
    }
    QByteArray saved[3];
    int result = 1;
    for (int round = 0; round < 3 && result == 1; ++round) {
        if (round > 0)
            result = e.manager->loadScene(e.path, false);
        if (result == 1)
            saved[round] = saveAndRead(e);
        e.manager->terminateScene();
        if (saved[0].isEmpty())
            return 0;
    }
    if (result != 1) {
        std::fprintf(stderr, "a saved project does not read back (%d)\n", result);
        std::abort();
    }
    if (saved[1] != saved[2]) {
        std::fprintf(stderr, "round trip differs (load %d)\n--- second\n%s\n--- third\n%s\n", result,
                     saved[1].constData(), saved[2].constData());
        std::abort();
    }
    return 0;
}
