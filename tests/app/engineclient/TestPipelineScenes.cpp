// The settings files and scenes the workers load: each scene holds every
// object the program looks up, with its class; a damaged working folder makes
// a request fail with a negative code instead of a crash.

#include "ClientScene.h"
#include "HostileXml.h"
#include "WorkingFolderFixture.h"

#include "CIEThread.h"
#include "CImportThread.h"
#include "CTMOThread.h"
#include "PipelineCatalog.h"
#include "WorkerEngine.h"

#include "core/CBaseObject.h"

#include <QFileInfo>
#include <QSettings>

using namespace ClientTest;

namespace {

struct LogCollector : ILogListener {
    QStringList texts;
    void onLogMessage(const QString& text, ELogMessageLevel, int, const QString&) override { texts << text; }
};

} // namespace

class PipelineScenes : public WorkingFolderFixture { };

TEST_F(PipelineScenes, EachSettingsFileNamesItsSceneWithEveryCatalogObject)
{
    const QStringList files = PipelineCatalog::settingsFiles();
    ASSERT_EQ(files, QStringList({"client.cfg", "import.cfg", "tmo.cfg", "ie.cfg", "postprocess.cfg", "save.cfg",
                                  "batch.cfg"}));
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(exists(file));
        {
            QSettings settings(file, QSettings::IniFormat);
            EXPECT_EQ(settings.value("Vesk/LogFile").toString(), "false");
            EXPECT_EQ(settings.value("Vesk/LogLevel").toInt(), 3);
            EXPECT_EQ(settings.value("Vesk/Console").toString(), "false");
            EXPECT_EQ(settings.value("Project/PipelineFile").toString(),
                      "pipelines/" + QFileInfo(file).completeBaseName() + ".vesk");
        }
        LogCollector log;
        WorkerEngine engine;
        engine.create(file, &log);
        EXPECT_FALSE(log.texts.contains("Error in loading project file!"));
        for (const PipelineCatalogEntry& row : PipelineCatalog::entriesOf(file)) {
            CBaseObject* object = engine.object(row.objectName);
            ASSERT_NE(object, nullptr) << row.objectName.toStdString();
            EXPECT_EQ(object->getTypeName(), row.typeName) << row.objectName.toStdString();
        }
        engine.release(&log);
    }
}

// A pipeline scene made to stall or exhaust the reader (deep nesting hidden
// from a byte scanner, one element with 100,000 attributes) is refused when
// the engine starts, which then carries on without a pipeline; a few levels
// deep, the ones the reader takes load.
TEST_F(PipelineScenes, HostileScenesAreRefusedAtStart)
{
    for (const int depth : {300, 10}) {
        for (const HostileXml::Case& c :
             HostileXml::cases("<VESK_PROJECT version=\"1\">\n", "</VESK_PROJECT>", depth)) {
            SCOPED_TRACE(c.name + " at " + std::to_string(depth));
            ASSERT_TRUE(writeFile("pipelines/client.vesk", c.bytes));
            LogCollector log;
            WorkerEngine engine;
            engine.create("client.cfg", &log);
            EXPECT_EQ(log.texts.contains("Error in loading project file!"), !(depth == 10 && c.shallowReads));
            engine.release(&log);
        }
    }
}

// A pipeline scene of 513 tags with 2,724 attributes each (8 MiB, every tag
// within the length a tag may have) held an engine's start for 37.8 s before
// its error; the engine now refuses it at its first wide tag, logs why, and
// carries on without a pipeline.
TEST_F(PipelineScenes, ASceneOfManyWideTagsIsRefusedAtStartWithItsReason)
{
    const QByteArray scene = "<VESK_PROJECT version=\"1\">\n" + HostileXml::wideTags(513, 2724) + "\n</VESK_PROJECT>\n";
    ASSERT_LE(scene.size(), 8 * 1024 * 1024);
    ASSERT_TRUE(writeFile("pipelines/client.vesk", scene));
    LogCollector log;
    WorkerEngine engine;
    engine.create("client.cfg", &log);
    EXPECT_TRUE(log.texts.contains("Error in loading project file!"));
    EXPECT_FALSE(log.texts.filter("one tag has more than 64 attributes").isEmpty()) << log.texts.join('\n').toStdString();
    engine.release(&log);
}

// --- A damaged working folder ----------------------------------------------------

enum class Damage { MissingSettings, TruncatedScene, MissingScene };

struct DamageCase {
    const char* name;
    const char* worker;   // settings file of the worker
    const char* node;     // the node its request runs
    Damage damage;
};

class DamagedFolder : public WorkingFolderFixture, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(DamagedFolder, RequestAnswersNegativeCodeNamingTheMissingNode)
{
    const DamageCase& c = GetParam();
    const QString settings = c.worker;
    const QString scene = "pipelines/" + QFileInfo(settings).completeBaseName() + ".vesk";
    switch (c.damage) {
    case Damage::MissingSettings:
        ASSERT_TRUE(removeFile(settings));
        break;
    case Damage::TruncatedScene:
        ASSERT_TRUE(truncateFile(scene));
        break;
    case Damage::MissingScene:
        ASSERT_TRUE(removeFile(scene));
        break;
    }

    ClientScene client;
    CImageEntity* source = client.entity("SourceImageEntity");
    ASSERT_TRUE(source->addImage(gradientPicture(64, 48, CV_8UC3)));
    CImageEntity* other = client.entity("Other");
    Answer answer;
    if (settings == "import.cfg") {
        CImportThread worker;
        ASSERT_TRUE(worker.initEngine(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg", source, other, false, false, 0,
                                      0, 1, 800, 600, 4));
        answer = runWorker(worker);
    } else if (settings == "tmo.cfg") {
        CTMOThread worker;
        ASSERT_TRUE(worker.initEngine(source, other, client.entity("Cache"), {0, 58, 45, 42, 0, 58, 0, -1}, QString(),
                                      false, false, 4));
        answer = runWorker(worker);
    } else {
        CIEThread worker;
        ASSERT_TRUE(worker.initEngine(source, other, 0, 4));
        answer = runWorker(worker);
    }
    EXPECT_EQ(answer.answers, 1);
    EXPECT_LT(answer.code, 0);
    EXPECT_TRUE(answer.message.startsWith(QString(c.node) + " not found in")) << answer.message.toStdString();
    EXPECT_EQ(answer.cmdId, 4);
    // The client's pictures are untouched.
    EXPECT_EQ(source->getImageCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Workers, DamagedFolder,
    ::testing::Values(DamageCase{"ImportWithoutSettings", "import.cfg", "ImageImporter", Damage::MissingSettings},
                      DamageCase{"ImportTruncatedScene", "import.cfg", "ImageImporter", Damage::TruncatedScene},
                      DamageCase{"ToneMappingWithoutSettings", "tmo.cfg", "AlgorithmMerge", Damage::MissingSettings},
                      DamageCase{"ToneMappingTruncatedScene", "tmo.cfg", "AlgorithmMerge", Damage::TruncatedScene},
                      DamageCase{"ToneMappingWithoutScene", "tmo.cfg", "AlgorithmMerge", Damage::MissingScene},
                      DamageCase{"EnhanceWithoutSettings", "ie.cfg", "Algorithm_ImageEnhance", Damage::MissingSettings},
                      DamageCase{"EnhanceTruncatedScene", "ie.cfg", "Algorithm_ImageEnhance", Damage::TruncatedScene}),
    [](const auto& info) { return std::string(info.param.name); });
