// The settings store: one INI file in the user's config folder (the test's
// XDG_CONFIG_HOME), never a file named after the registry path, and never a
// named pipe, a socket or a folder in its place.
#include "UserSettings.h"

#include "CaseName.h"
#include "MessageCapture.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include <sys/stat.h>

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

// A named pipe or a socket where the store or one of the files QSettings
// reads with it should be is neither read nor written: the settings of the
// run live in a file of the run's own, a warning names the file and the
// reason, and once the file is gone the store is used again.
namespace {

struct RefusedStoreCase {
    std::string name;
    SpecialFiles::Kind kind;
    const char* file; // in the config folder
};

void PrintTo(const RefusedStoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedStore : public ::testing::TestWithParam<RefusedStoreCase> {
protected:
    void SetUp() override
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr) << "the test runs with its own config folder";
        store = UserSettings::filePath();
        special = QDir(QString::fromLocal8Bit(config)).filePath(QString::fromLatin1(GetParam().file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
        QFile::remove(store);
        QFile::remove(special);
        // The store is fine to begin with, so the refusal is news.
        UserSettings::open()->value(QStringLiteral("veverudarevaro/quality"));
        ASSERT_TRUE(SpecialFiles::make(GetParam().kind, special));
    }
    void TearDown() override
    {
        QFile::remove(special);
        QFile::remove(store);
    }

    bool stillSpecial() const
    {
        struct stat status {};
        if (::lstat(QFile::encodeName(special).constData(), &status) != 0)
            return false;
        return GetParam().kind == SpecialFiles::Kind::Fifo ? S_ISFIFO(status.st_mode) : S_ISSOCK(status.st_mode);
    }

    QString store;
    QString special;
};

TEST_P(RefusedStore, TheRunKeepsItsSettingsToItself)
{
    MessageCapture warnings;
    QSettings::Status status = QSettings::AccessError;
    int quality = 0;
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(special, [&] {
        {
            auto settings = UserSettings::open();
            settings->setValue(QStringLiteral("veverudarevaro/quality"), 3);
            settings->sync();
            status = settings->status();
        }
        quality = UserSettings::open()->value(QStringLiteral("veverudarevaro/quality")).toInt();
    }));
    EXPECT_EQ(status, QSettings::NoError);
    EXPECT_EQ(quality, 3) << "kept for the run";
    EXPECT_TRUE(stillSpecial());
    if (special != store) {
        EXPECT_FALSE(QFile::exists(store)) << "the store is not written either";
    }
    const QStringList told = warnings.messages().filter(special);
    ASSERT_EQ(told.size(), 1) << warnings.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Not a regular file"))) << told.first().toStdString();

    ASSERT_TRUE(QFile::remove(special));
    EXPECT_EQ(UserSettings::open()->value(QStringLiteral("veverudarevaro/quality")), QVariant());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedStore,
    ::testing::Values(RefusedStoreCase{"FifoStore", SpecialFiles::Kind::Fifo, "orvantic/vovevizavi.conf"},
                      RefusedStoreCase{"SocketStore", SpecialFiles::Kind::Socket, "orvantic/vovevizavi.conf"},
                      RefusedStoreCase{"FifoOrganisationFallback", SpecialFiles::Kind::Fifo, "orvantic.conf"}),
    caseName<RefusedStoreCase>);

} // namespace

// A folder where one of the fallbacks should be is passed over, as
// QSettings passes it over: the user's own store is read and written and
// nothing is said. A folder in the place of the store itself is refused like
// a pipe, since nothing could be saved there.
namespace {

struct FolderCase {
    std::string name;
    const char* file; // in the config folder
    bool storeUsed;
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class FolderAtSettingsPath : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr) << "the test runs with its own config folder";
        store = UserSettings::filePath();
        folder = QDir(QString::fromLocal8Bit(config)).filePath(QString::fromLatin1(GetParam().file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
        QFile::remove(store);
        // The store is fine to begin with, so a refusal would be news.
        UserSettings::open()->value(QStringLiteral("veverudarevaro/quality"));
        ASSERT_TRUE(QDir().mkdir(folder));
    }
    void TearDown() override
    {
        // The folder is left empty; nothing else is removed with it.
        if (!folder.isEmpty())
            QDir().rmdir(folder);
        if (!store.isEmpty())
            QFile::remove(store);
    }

    QString store;
    QString folder;
};

TEST_P(FolderAtSettingsPath, OnlyTheStoreItselfIsRefused)
{
    MessageCapture warnings;
    QSettings::Status status = QSettings::AccessError;
    {
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("veverudarevaro/quality"), 4);
        settings->sync();
        status = settings->status();
    }
    EXPECT_EQ(UserSettings::open()->value(QStringLiteral("veverudarevaro/quality")).toInt(), 4);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QStringList told = warnings.messages().filter(folder);
    if (GetParam().storeUsed) {
        // The status is QSettings' own: it tells of the fallback it could
        // not open, and reads and writes the other files all the same.
        EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        QFile written(store);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the user's own store is written";
        EXPECT_TRUE(written.readAll().contains("quality=4"));
    } else {
        EXPECT_EQ(status, QSettings::NoError) << "kept for the run";
        ASSERT_EQ(told.size(), 1) << warnings.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("Is a directory"))) << told.first().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FolderAtSettingsPath,
                         ::testing::Values(FolderCase{"OrganisationFallback", "orvantic.conf", true},
                                           FolderCase{"Store", "orvantic/vovevizavi.conf", false}),
                         caseName<FolderCase>);

} // namespace
