// Feeds arbitrary bytes to the project file reader through a real engine:
// the input is written to a project file, opened, and the scene closed again.
// Run: fuzz_scene_file <corpus dir> [seeds dir] -max_total_time=600

#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace Vesk;

namespace {

// Answers every question with "no" and keeps everything on the temporary dir.
class QuietHost : public CShellSystem {
public:
    using CShellSystem::CShellSystem;
    EDialogResult displayMessageDialog(QString, EDialogType) override { return DR_NO; }
    QString displayOpenDialog(QString, QVector<QString>) override { return QString(); }
    QString displaySaveDialog(QString, QVector<QString>) override { return QString(); }
    QString getProjectsDirectory() override { return projects; }
    bool makeDirectory(QString) override { return true; }
    bool copyFilesEx(QString, QString) override { return true; }
    void delFile(const QString&) override {}
    QString projects;
};

struct Engine {
    Engine()
    {
        static int argc = 1;
        static char name[] = "fuzz_scene_file";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        base = new CBase(dir.filePath("fuzz.cfg"), QMap<QString, QString>());
        host = new QuietHost(base);
        host->projects = dir.path() + "/";
        manager = new CObjectManager(base);
        manager->setShellSystem(host);
        path = dir.filePath("input.vesk");
    }
    QTemporaryDir dir;
    QCoreApplication* app = nullptr;
    CBase* base = nullptr;
    QuietHost* host = nullptr;
    CObjectManager* manager = nullptr;
    QString path;
};

Engine& engine()
{
    // Lives for the whole run; libFuzzer exits without unwinding.
    static Engine* instance = new Engine;
    return *instance;
}

} // namespace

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
