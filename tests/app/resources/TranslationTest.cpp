// Catalogues compiled by the build: the shipped ones load from where start-up
// and the updater look for them, and a compiled test catalogue translates
// through the same standard lookup start-up uses.

#include "ResourceTestSetup.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <gtest/gtest.h>

// Q_INIT_RESOURCE declares the registration function: it must stand outside
// any namespace.
static void registerTestCatalogues()
{
    Q_INIT_RESOURCE(resources_test);
}

namespace {

class Translations : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerResourceTrees();
        registerTestCatalogues();
    }
};

TEST_F(Translations, ShippedCataloguesAreWhereTheProgramsLook)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/res/brivane/Translations/brivane_zh_CN.qm")));
    QTranslator program;
    // Start-up's lookup for a Chinese system locale.
    EXPECT_TRUE(program.load(QStringLiteral(":/res/brivane/Translations/brivane_zh_CN")));
    QTranslator updater;
    EXPECT_TRUE(updater.load(QStringLiteral(BRIVANE_BIN_DIR "/language/update_zh_CN.qm")));
}

TEST_F(Translations, CompiledCatalogueTranslatesThroughTheStandardLookup)
{
    QTranslator translator;
    // "brivane_de_DE" is shortened at "_" to the compiled "brivane_de.qm".
    ASSERT_TRUE(translator.load(QStringLiteral("brivane_de_DE"), QStringLiteral(":/res/test/Translations/")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    EXPECT_EQ(QCoreApplication::translate("CUpdateDlg", "update: please press enter!"),
              QString::fromUtf8("Aktualisieren: bitte die Eingabetaste drücken!"));
    // Texts without an entry stay English.
    EXPECT_EQ(QCoreApplication::translate("CUpdateDlg", " is now available. Update to the newest version?"),
              QStringLiteral(" is now available. Update to the newest version?"));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(QCoreApplication::translate("CUpdateDlg", "version"), QStringLiteral("version"));
}

} // namespace
