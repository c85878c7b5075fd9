// The settings store: one INI file in the user's config folder (the test's
// XDG_CONFIG_HOME), never a file named after the registry path.
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(UserSettings, StoresUnderTheConfigFolderWithTheProgramsNames)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr) << "the test runs with its own config folder";
    const QString expected = QDir(QString::fromLocal8Bit(config)).filePath(QStringLiteral("orvantic/vovevizavi.conf"));
    QFile::remove(expected);
    EXPECT_EQ(QFileInfo(UserSettings::filePath()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());

    {
        auto settings = UserSettings::open();
        settings->beginGroup(QStringLiteral("veverudarevaro"));
        settings->setValue(QStringLiteral("quality"), 2);
        settings->endGroup();
        settings->sync();
        EXPECT_EQ(settings->status(), QSettings::NoError);
    }
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_EQ(UserSettings::open()->value(QStringLiteral("veverudarevaro/quality")).toInt(), 2);
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(UserSettings::registryPath)));
    QFile::remove(expected);
}
