// Start-up decisions taken on their own: the translation lookup, the
// update-notice decision and the style sheet.

#include "BrivaneResources.h"
#include "ProgramStartup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

// --- Translation lookup ------------------------------------------------------

struct LanguageCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // just letters, digits or underscores.
    const char* name;
    // File name of the catalogue asked for in the settings; empty means no choice was made.
    const char* customLanguage;
    const char* locale;
    // Also picks the translation expected below.
    bool loaded;
};

class TranslationLookup : public ::testing::TestWithParam<LanguageCase> { };

TEST_P(TranslationLookup, FindsTheCatalogueOrNone)
{
    const LanguageCase& c = GetParam();
    QTranslator translator;
    const bool loaded = ProgramStartup::loadTranslation(translator, QString::fromUtf8(c.customLanguage),
                                                        QString::fromLatin1(c.locale),
                                                        QStringLiteral(BRIVANE_TEST_QM_DIR "/"));
    EXPECT_EQ(loaded, c.loaded);
    // A translator without a catalogue returns a null string, which compares equal to QString().
    EXPECT_EQ(translator.translate("StartupTest", "Open"), c.loaded ? QStringLiteral("\u00d6ffnen") : QString());
}

// Naming the English catalogue stops the search: the first row loads nothing although German
// exists for de_DE. An unknown name such as brivane_xx.qm does not stop it, and the locale
// decides. A catalogue that is found by name wins over the locale, as brivane_de.qm does over
// fr_FR.
INSTANTIATE_TEST_SUITE_P(
    Settings, TranslationLookup,
    ::testing::Values(LanguageCase{"EnglishInstallsNothing", "brivane_en.qm", "de_DE", false},
                      LanguageCase{"UnknownNameFallsBackToTheLocale", "brivane_xx.qm", "de_DE", true},
                      LanguageCase{"EmptyNameFallsBackToTheLocale", "", "de_DE", true},
                      LanguageCase{"LocaleWithoutCountry", "", "de", true},
                      LanguageCase{"NamedCatalogue", "brivane_de.qm", "fr_FR", true},
                      LanguageCase{"NoCatalogueForTheLocale", "", "fr_FR", false},
                      LanguageCase{"UnknownNameAndNoCatalogueForTheLocale", "nothing.qm", "fr_FR", false}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST(TranslationLookup, ShippedChineseCatalogueIsFoundByTheLocale)
{
    // Has to come before the lookup, which is given no folder here and uses its default.
    initBrivaneResources();
    QTranslator translator;
    EXPECT_TRUE(ProgramStartup::loadTranslation(translator, QString(), QStringLiteral("zh_CN")));
    EXPECT_FALSE(translator.isEmpty());
}

// --- Update-notice decision --------------------------------------------------

struct NoticeCase {
    const char* name;
    int needUpdate;  // -1 missing, else the stored bool
    int showAgain;   // -1 missing, else the stored bool
    bool shown;
    int needAfter;   // -1 still missing
    int showAfter;   // -1 still missing
};

// Runs the decision on a fresh settings file and compares both the answer and the two keys
// afterwards, since asking can also write.
class UpdateNoticeDecision : public ::testing::TestWithParam<NoticeCase> { };

TEST_P(UpdateNoticeDecision, ShowsAndWritesAsTheTableSays)
{
    const NoticeCase& c = GetParam();
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // A negative value leaves the key out altogether. Missing and false must stay distinct,
    // because a missing key may be filled in by the decision.
    if (c.needUpdate >= 0)
        settings.setValue(QStringLiteral("veverudarevaro/bNeedUpdate32"), c.needUpdate != 0);
    if (c.showAgain >= 0)
        settings.setValue(QStringLiteral("veverudarevaro/updateDlgShowAgain"), c.showAgain != 0);

    EXPECT_EQ(ProgramStartup::updateNoticeWanted(settings), c.shown);
    // Writes pending changes out before a second object opens the same file.
    settings.sync();
    QSettings after(settings.fileName(), QSettings::IniFormat);
    const auto stored = [&after](const char* key) {
        const QString path = QStringLiteral("veverudarevaro/") + QLatin1String(key);
        // Gives the same coding as the table: -1 for a missing key, else 0 or 1.
        return after.contains(path) ? int(after.value(path).toBool()) : -1;
    };
    EXPECT_EQ(stored("bNeedUpdate32"), c.needAfter);
    EXPECT_EQ(stored("updateDlgShowAgain"), c.showAfter);
}

// The notice shows when an update is needed and showing again is true or missing. A missing need
// is written as false and ends the matter, so -1, -1 becomes 0, -1. Once the need is stored, a
// missing show-again is written as true even if nothing is shown: 0, -1 becomes 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Settings, UpdateNoticeDecision,
    ::testing::Values(NoticeCase{"NeedMissingIsWrittenFalse", -1, -1, false, 0, -1},
                      NoticeCase{"NeedMissingLeavesShowAgainAlone", -1, 0, false, 0, 0},
                      NoticeCase{"NeedTrueShowMissingShowsAndWritesTrue", 1, -1, true, 1, 1},
                      NoticeCase{"NeedTrueShowTrueShows", 1, 1, true, 1, 1},
                      NoticeCase{"NeedTrueShowFalseStaysQuiet", 1, 0, false, 1, 0},
                      NoticeCase{"NeedFalseShowMissingWritesTrue", 0, -1, false, 0, 1}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

// --- Style sheet -------------------------------------------------------------

TEST(StyleSheet, ShippedSheetIsReadWhole)
{
    initBrivaneResources();
    QFile file(QStringLiteral(":/res/brivane/StyleSheets/brivane.qss"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read through the default path, which must lead to the same file as the one opened above.
    const QString sheet = ProgramStartup::readStyleSheet();
    EXPECT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet.size(), file.size()); // Latin-1: one character a byte
}

TEST(StyleSheet, BytesAreLatin1AndAMissingFileGivesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sheet.qss"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The single byte e9 is an e with an acute accent in Latin-1 but is not valid UTF-8 on its
    // own, so decoding as UTF-8 would fail the comparison.
    file.write("QLabel { font-family: \"Caf\xe9\"; }");
    // Closing flushes the buffered bytes; before that the reader could find the file empty.
    file.close();
    EXPECT_EQ(ProgramStartup::readStyleSheet(path), QStringLiteral("QLabel { font-family: \"Caf\u00e9\"; }"));
    EXPECT_TRUE(ProgramStartup::readStyleSheet(folder.filePath(QStringLiteral("none.qss"))).isEmpty());
}
