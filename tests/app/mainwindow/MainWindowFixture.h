#pragma once

// A main window over the recording client, for the window's tests: the
// resources loaded once, an empty settings store (the test's own
// XDG_CONFIG_HOME) and a private runtime folder, so the hand-over server of
// one test program never meets another's.
#include "BrivaneResources.h"
#include "CMainWindow.h"
#include "RecordingVxClient.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The program's private runtime folder (where the hand-over server lives),
// one for the whole test program.
inline void usePrivateRuntimeFolder()
{
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

class MainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        initBrivaneResources();
        usePrivateRuntimeFolder();
    }

    void SetUp() override { clearStore(); }
    void TearDown() override
    {
        window.reset();
        clearStore();
    }

    static void clearStore()
    {
        auto settings = UserSettings::open();
        settings->clear();
        settings->sync();
    }

    static void store(const QString& key, const QVariant& value)
    {
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("veverudarevaro/") + key, value);
        settings->sync();
    }

    CMainWindow& makeWindow(Vesk::CBase* base = nullptr)
    {
        window = std::make_unique<CMainWindow>(base);
        return *window;
    }

    RecordingVxClient client;
    RecordingVxClient::GlobalClient global{&client};
    std::unique_ptr<CMainWindow> window;
};

// For tables of cases that only read or set the window's controls: one
// window (over its own recording client) for the whole suite.
class SharedMainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        initBrivaneResources();
        usePrivateRuntimeFolder();
        UserSettings::open()->clear();
        sharedClient = new RecordingVxClient();
        previousClient = gVxClient;
        gVxClient = sharedClient;
        shared = new CMainWindow(nullptr);
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
        gVxClient = previousClient;
        delete sharedClient;
        sharedClient = nullptr;
    }

    static inline CMainWindow* shared = nullptr;
    static inline RecordingVxClient* sharedClient = nullptr;
    static inline Vesk::CVxClient* previousClient = nullptr;
};
