#pragma once

// A real engine instance for the scene fuzzers: a settings file, an object
// manager and a host that answers every question with "no", all on a
// temporary folder. It lives for the whole run: libFuzzer exits without
// unwinding.

#include "scene/CBase.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace FuzzEngine {

class QuietHost : public Vesk::CShellSystem {
public:
    using CShellSystem::CShellSystem;
    Vesk::EDialogResult displayMessageDialog(QString, Vesk::EDialogType) override { return Vesk::DR_NO; }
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
        static char name[] = "fuzz_scene";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        base = new Vesk::CBase(dir.filePath("fuzz.cfg"), QMap<QString, QString>());
        host = new QuietHost(base);
        host->projects = dir.path() + "/";
        manager = new Vesk::CObjectManager(base);
        manager->setShellSystem(host);
        path = dir.filePath("input.vesk");
    }
    QTemporaryDir dir;
    QCoreApplication* app = nullptr;
    Vesk::CBase* base = nullptr;
    QuietHost* host = nullptr;
    Vesk::CObjectManager* manager = nullptr;
    QString path;
};

inline Engine& engine()
{
    static Engine* instance = new Engine;
    return *instance;
}

} // namespace FuzzEngine
