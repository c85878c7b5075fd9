// The access tokens in the settings store: sealed, bound to their key name,
// clear-text values from earlier versions sealed on first read, and
// anything that does not open read as no token.
#include "ShareTokenStore.h"
#include "SpecialFiles.h"
#include "UserSettings.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kToken = QStringLiteral("\"72157-secret-token-for-tests\"");

QString stored(const QString& key)
{
    return UserSettings::open()->value(QStringLiteral("veverudarevaro/") + key).toString();
}

void store(const QString& key, const QString& value)
{
    auto s = UserSettings::open();
    s->setValue(QStringLiteral("veverudarevaro/") + key, value);
    s->sync();
}

QByteArray settingsBytes()
{
    QFile f(UserSettings::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ShareTokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(UserSettings::filePath());
        QFile::remove(ShareTokenStore::keyFilePath());
    }
};

TEST_F(ShareTokenStoreTest, ATokenIsStoredSealedUnderAKeyOnlyTheUserCanRead)
{
    for (int tab = 0; tab < 3; ++tab)
        ASSERT_TRUE(ShareTokenStore::write(tab, kToken + QString::number(tab)));
    EXPECT_EQ(ShareTokenStore::keyName(0), QStringLiteral("flickrToken"));
    EXPECT_EQ(ShareTokenStore::keyName(1), QStringLiteral("facebookToken"));
    EXPECT_EQ(ShareTokenStore::keyName(2), QStringLiteral("twitterToken"));
    EXPECT_TRUE(ShareTokenStore::keyName(3).isEmpty());
    EXPECT_FALSE(ShareTokenStore::write(3, kToken));

    const QByteArray settings = settingsBytes();
    EXPECT_FALSE(settings.contains("secret-token")) << settings.constData();
    EXPECT_TRUE(stored(QStringLiteral("flickrToken")).startsWith(QStringLiteral("enc1:")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ShareTokenStore::keyFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_EQ(ShareTokenStore::read(tab), kToken + QString::number(tab));

    // Sealing twice gives different texts (a fresh nonce each time).
    const QString first = stored(QStringLiteral("twitterToken"));
    ASSERT_TRUE(ShareTokenStore::write(2, kToken + QStringLiteral("2")));
    EXPECT_NE(stored(QStringLiteral("twitterToken")), first);

    // An empty token removes the key.
    ASSERT_TRUE(ShareTokenStore::write(1, QString()));
    EXPECT_FALSE(UserSettings::open()->contains(QStringLiteral("veverudarevaro/facebookToken")));
    EXPECT_TRUE(ShareTokenStore::read(1).isEmpty());
}

TEST_F(ShareTokenStoreTest, AClearTextTokenIsTakenAndSealedAtOnce)
{
    store(QStringLiteral("facebookToken"), kToken);
    EXPECT_EQ(ShareTokenStore::read(1), kToken);
    EXPECT_TRUE(stored(QStringLiteral("facebookToken")).startsWith(QStringLiteral("enc1:")));
    EXPECT_FALSE(settingsBytes().contains("secret-token"));
    EXPECT_EQ(ShareTokenStore::read(1), kToken);
}

TEST_F(ShareTokenStoreTest, WhatDoesNotOpenReadsAsNoToken)
{
    ASSERT_TRUE(ShareTokenStore::write(0, kToken));
    const QString sealed = stored(QStringLiteral("flickrToken"));

    // Copied under another key: bound to its own name, it does not open.
    store(QStringLiteral("twitterToken"), sealed);
    EXPECT_TRUE(ShareTokenStore::read(2).isEmpty());

    // Damaged: one changed character, cut short, not base64, only the prefix.
    QString flipped = sealed;
    flipped[10] = flipped[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString& bad : {flipped, sealed.left(20), QStringLiteral("enc1:%%%%"), QStringLiteral("enc1:")}) {
        store(QStringLiteral("flickrToken"), bad);
        EXPECT_TRUE(ShareTokenStore::read(0).isEmpty()) << qPrintable(bad);
    }

    // The key file lost: the value can no longer open, and a new login makes
    // a new key.
    store(QStringLiteral("flickrToken"), sealed);
    ASSERT_EQ(ShareTokenStore::read(0), kToken);
    ASSERT_TRUE(QFile::remove(ShareTokenStore::keyFilePath()));
    EXPECT_TRUE(ShareTokenStore::read(0).isEmpty());
    ASSERT_TRUE(ShareTokenStore::write(0, kToken));
    EXPECT_EQ(ShareTokenStore::read(0), kToken);
}

TEST_F(ShareTokenStoreTest, SealingRoundTripsAnyBytes)
{
    const QByteArray key(32, '\x5a');
    QByteArray plain;
    for (const QByteArray& text : {QByteArray(), QByteArray("x"), QByteArray(1000, '\0'), QByteArray("\xff\xfe\x01")}) {
        const QByteArray sealed = ShareTokenStore::seal(key, QStringLiteral("k"), text);
        ASSERT_TRUE(ShareTokenStore::open(key, QStringLiteral("k"), sealed, &plain));
        EXPECT_EQ(plain, text);
        EXPECT_FALSE(ShareTokenStore::open(QByteArray(32, '\x5b'), QStringLiteral("k"), sealed, &plain));
        EXPECT_FALSE(ShareTokenStore::open(key.left(16), QStringLiteral("k"), sealed, &plain));
    }
}

// A named pipe at the key's name is no key, at once: no token reads, none
// is stored, and the pipe is not replaced by a key.
TEST_F(ShareTokenStoreTest, APipeAtTheKeysNameIsNoKey)
{
    ASSERT_TRUE(ShareTokenStore::write(0, kToken));
    const QString key = ShareTokenStore::keyFilePath();
    ASSERT_TRUE(QFile::remove(key));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, key));
    QString token = QStringLiteral("unread");
    bool written = true;
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(key, [&] {
        token = ShareTokenStore::read(0);
        written = ShareTokenStore::write(1, kToken);
    }));
    EXPECT_TRUE(token.isEmpty());
    EXPECT_FALSE(written);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(key).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(QFile::remove(key));
}

} // namespace
