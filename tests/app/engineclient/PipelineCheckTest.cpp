// The start-up check of the engine files in a copy of the program's folder:
// the shipped files pass, and each kind of damage is named with its file.

#include "CaseName.h"
#include "PipelineCheck.h"
#include "SpecialFiles.h"
#include "WorkingFolderFixture.h"

#include <QFile>

#include <ostream>
#include <string>

using Vesk::checkPipelines;

namespace {

// A file that cannot be opened reads as empty. In edit() the searched text is then not found, and
// the test stops at its ASSERT.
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
        // Guards against a test that damages nothing: if the shipped scene's wording changes, the
        // edit fails visibly and the check is not run on an intact file.
        if (!content.contains(from))
            return false;
        // Replaces every occurrence, not just the first.
        return writeFile(relative, content.replace(from, to));
    }
};

TEST_F(PipelineCheck, ShippedFilesAreInPlace)
{
    // An empty list means that no problem was found.
    EXPECT_EQ(checkPipelines(), QStringList());
}

TEST_F(PipelineCheck, MissingSettingsFileIsNamed)
{
    ASSERT_TRUE(removeFile(QStringLiteral("postprocess.cfg")));
    // The whole list is compared, so the missing settings file must give exactly one line and no
    // further complaint about its scene.
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("postprocess.cfg: missing")}));
}

TEST_F(PipelineCheck, TruncatedSceneIsNamedWithTheParseError)
{
    ASSERT_TRUE(truncateFile(QStringLiteral("pipelines/tmo.vesk")));
    // The line reads from the outside in: the settings file, the scene it names, then the reason.
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("tmo.cfg: pipelines/tmo.vesk: Error Parsing File")}));
}

TEST_F(PipelineCheck, MissingSceneIsAFileError)
{
    ASSERT_TRUE(removeFile(QStringLiteral("pipelines/ie.vesk")));
    // An absent scene has a reason of its own, different from the parse error of a truncated one.
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("ie.cfg: pipelines/ie.vesk: File I/O Error")}));
}

TEST_F(PipelineCheck, SceneWithoutTheCacheEntityIsNamed)
{
    // Only the name changes, so the scene remains well-formed XML. The check has to look at the
    // objects inside to notice.
    ASSERT_TRUE(edit(QStringLiteral("pipelines/postprocess.vesk"), "<Object name=\"LDRCacheImageEntity\"",
                     "<Object name=\"SomeOtherEntity\""));
    EXPECT_EQ(checkPipelines(),
              QStringList({QStringLiteral(
                  "postprocess.cfg: pipelines/postprocess.vesk: no image entity LDRCacheImageEntity")}));
}

TEST_F(PipelineCheck, ClientSceneWithoutTheCacheEntityIsNamed)
{
    // The same damage in the client's scene, which must hold an entity of that name as well.
    ASSERT_TRUE(edit(QStringLiteral("pipelines/client.vesk"), "<Object name=\"LDRCacheImageEntity\"",
                     "<Object name=\"SomeOtherEntity\""));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral(
                                    "client.cfg: pipelines/client.vesk: no image entity LDRCacheImageEntity")}));
}

TEST_F(PipelineCheck, ObjectOfTheWrongClassIsNamed)
{
    // The object keeps its name and changes its class, so finding it by name is not enough. The
    // message gives the name, the class found and the class expected, in that order.
    ASSERT_TRUE(edit(QStringLiteral("pipelines/tmo.vesk"), "name=\"AlgorithmMerge\" typename=\"AlgorithmMerge\"",
                     "name=\"AlgorithmMerge\" typename=\"AlgorithmResize\""));
    EXPECT_EQ(checkPipelines(),
              QStringList({QStringLiteral(
                  "tmo.cfg: pipelines/tmo.vesk: AlgorithmMerge is AlgorithmResize, not AlgorithmMerge")}));
}

TEST_F(PipelineCheck, SettingsWithoutASceneAreNamed)
{
    // The file is present and has a section, but no Project/PipelineFile entry, so there is no
    // scene to go on to.
    ASSERT_TRUE(writeFile(QStringLiteral("import.cfg"), "[Vesk]\nLogFile=false\n"));
    EXPECT_EQ(checkPipelines(), QStringList({QStringLiteral("import.cfg: no Project/PipelineFile")}));
}

TEST_F(PipelineCheck, EveryDamagedFileHasItsLine)
{
    // Two different kinds of damage at once: the first problem must not end the check before the
    // second is found.
    ASSERT_TRUE(removeFile(QStringLiteral("import.cfg")));
    ASSERT_TRUE(truncateFile(QStringLiteral("pipelines/save.vesk"), 10));
    const QStringList problems = checkPipelines();
    // The size and the two lines are checked separately, which leaves the order of the lines open.
    // On failure the full list is printed.
    EXPECT_EQ(problems.size(), 2) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("import.cfg: missing")));
    EXPECT_TRUE(problems.contains(QStringLiteral("save.cfg: pipelines/save.vesk: Error Parsing File")));
}

// A named pipe where a settings file or a scene should be is named with the
// reason; no engine opens it.
struct SpecialEngineFileCase {
    std::string name;
    const char* file;
    const char* problem;
};

// GoogleTest finds this function through the type's namespace and prints the case by its name;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const SpecialEngineFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpecialEngineFile : public PipelineCheck, public ::testing::WithParamInterface<SpecialEngineFileCase> {};

TEST_P(SpecialEngineFile, IsNamedWithTheReason)
{
    const QString file = QString::fromLatin1(GetParam().file);
    // The regular file has to go first, because a named pipe cannot be created under a name
    // already in use.
    ASSERT_TRUE(removeFile(file));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, path(file)));
    QStringList problems;
    // Opening a pipe for reading normally blocks until a writer appears, so the check runs under
    // readUnlessStuck. The list is filled through the reference and compared only once that call
    // has succeeded.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(path(file), [&] { problems = checkPipelines(); }));
    EXPECT_EQ(problems, QStringList({QString::fromLatin1(GetParam().problem)}));
}

// The reason is the same for both files, but for a scene it follows the scene's path and the
// general file error.
INSTANTIATE_TEST_SUITE_P(
    Files, SpecialEngineFile,
    ::testing::Values(SpecialEngineFileCase{"SettingsFile", "postprocess.cfg", "postprocess.cfg: Not a regular file"},
                      SpecialEngineFileCase{"Scene", "pipelines/ie.vesk",
                                            "ie.cfg: pipelines/ie.vesk: File I/O Error: Not a regular file"}),
    caseName<SpecialEngineFileCase>);
