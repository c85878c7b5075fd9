// Feeds arbitrary bytes to the project file reader through a real engine:
// the input is written to a project file, opened, and the scene closed again.
// Run: fuzz_scene_file <corpus dir> [seeds dir] -max_total_time=600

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

using namespace Vesk;

using FuzzEngine::Engine;
using FuzzEngine::engine;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& e = engine();
    {
        QFile file(e.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    e.manager->loadScene(e.path, false);
    e.manager->terminateScene();
    return 0;
}
