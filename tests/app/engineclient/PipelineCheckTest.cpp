// The start-up check of the engine files in a copy of the program's folder:
// the shipped files pass, and each kind of damage is named with its file.

#include "PipelineCheck.h"
#include "WorkingFolderFixture.h"

#include <QFile>

using Vesk::checkPipelines;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class PipelineCheck : public WorkingFolderFixture {
protected:
    // Replaces `from` by `to` in the copy of `relative`; false when absent.
    bool edit(const QString& relative, const QByteArray& from, const QByteArray& to)
    {
        QByteArray content = readAll(path(relative));
        if (!content.contains(from))
            return false;
        return writeFile(relative, content.replace(from, to));
    }
};

TEST_F(PipelineCheck, ShippedFilesAreInPlace)
{
    EXPECT_EQ(checkPipelines(), QStringList());
}

TEST_F(PipelineCheck, MissingSettingsFileIsNamed)
{
    ASSERT_TRUE(removeFile(QStringLiteral("postprocess.cfg")));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("postprocess.cfg: missing")}));
}

TEST_F(PipelineCheck, TruncatedSceneIsNamedWithTheParseError)
{
    ASSERT_TRUE(truncateFile(QStringLiteral("pipelines/tmo.vesk")));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("tmo.cfg: pipelines/tmo.vesk: Error Parsing File")}));
}

TEST_F(PipelineCheck, MissingSceneIsAFileError)
{
    ASSERT_TRUE(removeFile(QStringLiteral("pipelines/ie.vesk")));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("ie.cfg: pipelines/ie.vesk: File I/O Error")}));
}

TEST_F(PipelineCheck, SceneWithoutTheCacheEntityIsNamed)
{
    ASSERT_TRUE(edit(QStringLiteral("pipelines/postprocess.vesk"), "<Object name=\"LDRCacheImageEntity\"",
                     "<Object name=\"SomeOtherEntity\""));
    EXPECT_EQ(checkPipelines(),
              QStringList({QStringLiteral(
                  "postprocess.cfg: pipelines/postprocess.vesk: no image entity LDRCacheImageEntity")}));
}

TEST_F(PipelineCheck, ClientSceneWithoutTheCacheEntityIsNamed)
{
    ASSERT_TRUE(edit(QStringLiteral("pipelines/client.vesk"), "<Object name=\"LDRCacheImageEntity\"",
                     "<Object name=\"SomeOtherEntity\""));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral(
                                    "client.cfg: pipelines/client.vesk: no image entity LDRCacheImageEntity")}));
}

TEST_F(PipelineCheck, ObjectOfTheWrongClassIsNamed)
{
    ASSERT_TRUE(edit(QStringLiteral("pipelines/tmo.vesk"), "name=\"AlgorithmMerge\" typename=\"AlgorithmMerge\"",
                     "name=\"AlgorithmMerge\" typename=\"AlgorithmResize\""));
    EXPECT_EQ(checkPipelines(),
              QStringList({QStringLiteral(
                  "tmo.cfg: pipelines/tmo.vesk: AlgorithmMerge is AlgorithmResize, not AlgorithmMerge")}));
}

TEST_F(PipelineCheck, SettingsWithoutASceneAreNamed)
{
    ASSERT_TRUE(writeFile(QStringLiteral("import.cfg"), "[Vesk]\nLogFile=false\n"));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("import.cfg: no Project/PipelineFile")}));
}

TEST_F(PipelineCheck, EveryDamagedFileHasItsLine)
{
    ASSERT_TRUE(removeFile(QStringLiteral("import.cfg")));
    ASSERT_TRUE(truncateFile(QStringLiteral("pipelines/save.vesk"), 10));
    const QStringList problems = checkPipelines();
    EXPECT_EQ(problems.size(), 2) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("import.cfg: missing")));
    EXPECT_TRUE(problems.contains(QStringLiteral("save.cfg: pipelines/save.vesk: Error Parsing File")));
}
