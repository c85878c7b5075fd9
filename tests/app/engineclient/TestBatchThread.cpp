// The batch worker with its real engine instance and scene ("batch.cfg" in a
// temporary working folder): small real brackets grouped, merged, tone-mapped
// and written; progress reports; pause and stop; the jobs that must write
// nothing.

#include "BracketSynth.h"
#include "ExrScene.h"
#include "FreeImagePicture.h"
#include "WorkingFolderFixture.h"

#include "BatchJobText.h"
#include "CBatchThread.h"

#include "core/CAny.h"
#include "core/CBaseObject.h"
#include "core/IPropertyBase.h"
#include "scene/CBase.h"
#include "scene/CObjectManager.h"
#include "FileBytes.h"
#include "SpecialFiles.h"

#include <FreeImage.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

using namespace Vesk;

namespace {

using Bitmap = FreeImageBitmap;

// Lets a unique_ptr own a FreeImage memory stream, so the stream is closed on each way out of
// encode().
struct MemoryDeleter {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};

// The bytes of a BGR picture of 8 or 16 bits a sample written as `format`.
QByteArray encode(const cv::Mat& picture, FREE_IMAGE_FORMAT format)
{
    const Bitmap bitmap = bitmapFromPicture(picture);
    std::unique_ptr<FIMEMORY, MemoryDeleter> memory(FreeImage_OpenMemory());
    // The save flags belong to the format: the JPEG quality is passed to the JPEG writer alone,
    // and the others get 0.
    EXPECT_TRUE(FreeImage_SaveToMemory(format, bitmap.get(), memory.get(), format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0));
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory.get(), &data, &size);
    // FreeImage_AcquireMemory only lends a pointer into the stream's own buffer. The bytes must be
    // copied here, before `memory` closes the stream on return.
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// One bracket of a real HDR scene at -2, 0 and +2 EV, small, made once.
const cv::Mat& scene()
{
    // The static is filled by the first call, so the file is read and reduced once per process
    // however many tests ask for it.
    static const cv::Mat picture = [] {
        cv::Mat read = readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr");
        cv::Mat small;
        // 128 x 64 is the size the tests expect of each output; a change here must be made in
        // their QSize checks too.
        cv::resize(read, small, cv::Size(128, 64), 0, 0, cv::INTER_AREA);
        return BracketSynth::normaliseMedian(small, 0.18);
    }();
    return picture;
}

// Gives the frames at -2, 0 and +2 EV in turn. The index wraps at 3, so indexes 3 to 5 are a
// second bracket with the same bytes as the first. It must not be negative.
const QByteArray& jpegFrame(int index)
{
    static const QByteArray frames[3] = {encode(BracketSynth::expose(scene(), -2, CV_8U), FIF_JPEG),
                                         encode(BracketSynth::expose(scene(), 0, CV_8U), FIF_JPEG),
                                         encode(BracketSynth::expose(scene(), 2, CV_8U), FIF_JPEG)};
    return frames[index % 3];
}

// FreeImage looks at the file's leading bytes here, not at its extension, so FIF_JPEG shows that
// JPEG data was written and not merely a file with that name.
FREE_IMAGE_FORMAT formatOf(const QString& path)
{
    return FreeImage_GetFileType(path.toUtf8().constData(), 0);
}

// A file that can't be loaded gives an invalid QSize, which differs from the expected size, so the
// check fails without touching a null bitmap.
QSize sizeOf(const QString& path)
{
    Bitmap bitmap(FreeImage_Load(formatOf(path), path.toUtf8().constData(), 0));
    return bitmap ? QSize(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))) : QSize();
}

// The first three arguments of the worker's log signal. The fourth, the job's id, is checked in
// run() and not kept.
struct LogLine {
    QString text;
    int level = 0;
    int channel = 0;
};

// What one job said.
struct JobRun {
    QStringList reports;
    QVector<int> reportIds;
    int finished = 0;
    // Starts at -1 so that a run without a finished signal can't pass for one that ended with code
    // 0.
    int finishedCode = -1;
    QString finishedText;
    int finishedId = 0;
    QVector<LogLine> log;

    // Text and level must match in the same line, and the level exactly: a line with the right
    // words at another level does not count.
    bool logged(const QString& part, int level) const
    {
        for (const LogLine& line : log)
            if (line.text.contains(part) && line.level == level)
                return true;
        return false;
    }
};

} // namespace

// Gives each test its own input and output folder and runs a whole job through run(), which turns
// the worker's signals into a JobRun. The tests then compare the reports, the log and the files in
// the output folder.
class BatchThread : public WorkingFolderFixture {
protected:
    void SetUp() override
    {
        WorkingFolderFixture::SetUp();
        ASSERT_TRUE(m_folders.isValid());
        // The folder names hold a space and non-ASCII letters, so every job that uses them also
        // tests how paths travel through the job text to the file calls.
        input = m_folders.path() + QString::fromUtf8("/in put \xc3\xa9t\xc3\xa9");
        output = m_folders.path() + QString::fromUtf8("/out put \xc3\xbc");
        ASSERT_TRUE(QDir().mkpath(input));
        ASSERT_TRUE(QDir().mkpath(output));
    }

    // Files of the input folder made of the bracket's frames in turn.
    void writeFrames(const QStringList& names)
    {
        // Exposure follows the place in the list, not the name: the fourth name starts a new
        // bracket at -2 EV. The content is JPEG whatever the suffix, so a "b.tif" written here
        // holds JPEG bytes.
        int i = 0;
        for (const QString& name : names)
            ASSERT_TRUE(writeBytes(input + "/" + name, jpegFrame(i++)));
    }

    // The base job: overwrite on, compose mode, groups of three, JPEG only. Tests change single
    // fields of the returned copy. The group size is text, as the job carries it.
    BatchJobChoices choices(bool jpeg = true, bool hdr = false, const QString& groupSize = "3") const
    {
        BatchJobChoices c;
        c.inputFolder = input;
        c.outputFolder = output;
        c.overwrite = true;
        c.jpegOutput = jpeg;
        c.hdrOutput = hdr;
        c.mode = BatchModeCompose;
        c.groupSize = groupSize;
        c.toneMapping = 1;
        c.ltbStrength = 58;
        c.ltbLocalLighting = 45;
        return c;
    }

    // Runs the job; `beforeStart` and `whileRunning` act on the worker.
    JobRun run(const QString& text, const std::function<void(CBatchThread&)>& beforeStart = {},
               const std::function<void(CBatchThread&)>& whileRunning = {})
    {
        JobRun result;
        CBatchThread worker;
        // The spies are attached before initEngine() so that log lines sent while the engine is
        // set up are caught too. They record in the thread that emits, so no event loop has to run
        // here.
        QSignalSpy reports(&worker, &CBatchThread::finishBathMsg);
        // QThread has a finished() signal of its own; qOverload picks the worker's, which carries
        // a code, a text and the job's id.
        QSignalSpy finished(&worker, qOverload<int, QString, int>(&CBatchThread::finished));
        QSignalSpy log(&worker, &CBatchThread::log);
        // 7 is the job's id, and it must come back in every signal checked below. The call is
        // expected to succeed even for text that doesn't parse: such a job fails later, with a
        // stop report.
        EXPECT_TRUE(worker.initEngine(text, 7));
        // Acts after the engine is set up and before the thread exists, so a pause() made here is
        // in force before the worker reaches its first checkpoint.
        if (beforeStart)
            beforeStart(worker);
        worker.start();
        // Runs beside the live worker. Its timing is only certain if `beforeStart` has paused the
        // worker, as both tests that pass this function do.
        if (whileRunning)
            whileRunning(worker);
        // The spies are read only after this wait, when the worker no longer adds to them. The
        // limit is four minutes, so a worker that hangs fails the test instead of blocking the
        // suite.
        EXPECT_TRUE(worker.wait(240000));
        for (const QList<QVariant>& r : reports) {
            result.reports << r.at(0).toString();
            result.reportIds << r.at(1).toInt();
        }
        result.finished = finished.count();
        if (!finished.isEmpty()) {
            result.finishedCode = finished.first().at(0).toInt();
            result.finishedText = finished.first().at(1).toString();
            result.finishedId = finished.first().at(2).toInt();
        }
        for (const QList<QVariant>& l : log) {
            EXPECT_EQ(l.at(3).toInt(), 7);
            result.log.append({l.at(0).toString(), l.at(1).toInt(), l.at(2).toInt()});
        }
        return result;
    }
    JobRun run(const BatchJobChoices& c) { return run(writeBatchJob(c)); }

    // Folders are listed as well as files, so an unexpected entry of either kind fails a
    // comparison. The order is by name, where "." comes before "A": "s.pngAnd0More.jpg" precedes
    // "sAnd0More.jpg".
    QStringList outputs() const { return QDir(output).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); }

    QString input;
    QString output;

private:
    // Holds both folders and deletes them with the fixture.
    QTemporaryDir m_folders;
};

// --- Groups ------------------------------------------------------------------

struct GroupCase {
    const char* name;
    QStringList files;
    QString groupSize;
    // A group report reads index, number of groups, a field that is 0 throughout these tests, stop
    // flag, groups completed so far. "1,2,0,0,2" is the second of two groups, not stopped, both
    // completed.
    QStringList reports;
    QStringList outputs;
};

class BatchGroups : public BatchThread, public ::testing::WithParamInterface<GroupCase> { };

TEST_P(BatchGroups, WritesOnePictureForEachCompleteGroup)
{
    const GroupCase& c = GetParam();
    writeFrames(c.files);
    const JobRun job = run(choices(true, false, c.groupSize));
    // The whole list is compared, so a missing, repeated or reordered report fails too.
    EXPECT_EQ(job.reports, c.reports);
    EXPECT_EQ(outputs(), c.outputs);
    EXPECT_EQ(job.finished, 1);
    EXPECT_EQ(job.finishedCode, 0);
    EXPECT_EQ(job.finishedText, "exitBatch");
    EXPECT_EQ(job.finishedId, 7);
    for (int id : job.reportIds)
        EXPECT_EQ(id, 7);
    for (const QString& name : c.outputs) {
        EXPECT_EQ(formatOf(output + "/" + name), FIF_JPEG) << name.toStdString();
        EXPECT_EQ(sizeOf(output + "/" + name), QSize(128, 64)) << name.toStdString();
    }
    // The last report closes the run: its index + 1 is the count.
    const QStringList last = job.reports.last().split(',');
    // For "1,2,0,0,2" this is 1 + 1 = 2. A worker that counted incomplete groups in the total
    // would never reach it.
    EXPECT_EQ(last.at(0).toInt() + 1, last.at(1).toInt());
}

// An output is named after the group's first file and the number of the others: A, B and C give
// "AAnd2More", a group of one gives "And0More". Only complete groups enter the total, so six files
// with a break after the first two report "0,1,0,0,1".
INSTANTIATE_TEST_SUITE_P(
    Folders, BatchGroups,
    ::testing::Values(
        GroupCase{"SixFilesTwoGroups",
                  {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"},
                  "3",
                  {"0,2,0,0,1", "1,2,0,0,2"},
                  {"AAnd2More.jpg", "DAnd2More.jpg"}},
        // a.jpg's group breaks at b.tif, b.tif's at c.jpg; no group after e.jpg.
        GroupCase{"AnotherSuffixBreaksTheRun",
                  {"a.jpg", "b.tif", "c.jpg", "d.jpg", "e.jpg", "f.jpg"},
                  "3",
                  {"0,1,0,0,1"},
                  {"cAnd2More.jpg"}},
        GroupCase{"SuffixesIgnoreCase", {"x.JPG", "y.jpg", "z.Jpg"}, "3", {"0,1,0,0,1"}, {"xAnd2More.jpg"}},
        GroupCase{"GroupOfOne", {"p.jpg", "q.jpg"}, "1", {"0,2,0,0,1", "1,2,0,0,2"}, {"pAnd0More.jpg", "qAnd0More.jpg"}},
        // The base ends at the last dot: the two groups keep their names.
        GroupCase{"DottedNames",
                  {"2023.05.01-1.jpg", "2023.05.01-2.jpg", "2023.05.01-3.jpg", "2023.05.01-4.jpg", "2023.05.01-5.jpg",
                   "2023.05.01-6.jpg"},
                  "3",
                  {"0,2,0,0,1", "1,2,0,0,2"},
                  {"2023.05.01-1And2More.jpg", "2023.05.01-4And2More.jpg"}},
        // "IMG.jpg" and "IMG.tif.jpg"... two groups of one base: the second gets a number.
        GroupCase{"NamesGivenTwiceAreNumbered", {"s.jpg", "s.png.jpg"}, "1", {"0,2,0,0,1", "1,2,0,0,2"},
                  {"s.pngAnd0More.jpg", "sAnd0More.jpg"}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST_F(BatchThread, HdrOutputIsTheMergeResultInRadiance)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    BatchJobChoices c = choices(true, true);
    // Alignment is switched on to show that it leaves the output at the full 128 x 64 pixels.
    c.alignment = true;
    const JobRun job = run(c);
    // Two files come from this group, yet the last field is 1: it counts groups, not files.
    EXPECT_EQ(job.reports, QStringList({"0,1,0,0,1"}));
    EXPECT_EQ(outputs(), QStringList({"AAnd2More.hdr", "AAnd2More.jpg"}));
    EXPECT_EQ(formatOf(output + "/AAnd2More.hdr"), FIF_HDR);
    EXPECT_EQ(sizeOf(output + "/AAnd2More.hdr"), QSize(128, 64));
}

// A scene whose chain ends after the merge makes no 8-bit picture; the HDR
// file needs only the merge result.
struct MergeOnlyCase {
    const char* name;
    bool jpeg;
    QStringList reports;
    QStringList outputs;
};

class BatchMergeOnly : public BatchThread, public ::testing::WithParamInterface<MergeOnlyCase> { };

TEST_P(BatchMergeOnly, WritesTheHdrFileWithoutAnEightBitPicture)
{
    const MergeOnlyCase& c = GetParam();
    // The property names the node that follows; removing it from the merge node ends the chain
    // there.
    const QByteArray link = "<Property id=\"post_work_object\" type=\"7\" value=\"AlgorithmToneMapping\"></Property>";
    QFile scene(path("pipelines/batch.vesk"));
    ASSERT_TRUE(scene.open(QIODevice::ReadOnly));
    QByteArray text = scene.readAll();
    scene.close();
    // Exactly one match is required. With none the scene would stay whole and the test would prove
    // nothing; with several, other links would be cut as well.
    ASSERT_EQ(text.count(link), 1);
    // The changed scene must be in place before run(), which creates the engine that loads it.
    ASSERT_TRUE(writeFile("pipelines/batch.vesk", text.replace(link, "")));
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});

    const JobRun job = run(choices(c.jpeg, true));
    EXPECT_EQ(job.reports, c.reports);
    EXPECT_EQ(outputs(), c.outputs);
    EXPECT_EQ(formatOf(output + "/AAnd2More.hdr"), FIF_HDR);
    EXPECT_EQ(sizeOf(output + "/AAnd2More.hdr"), QSize(128, 64));
    // The complaint is expected only when a JPEG was chosen. An HDR-only job needs no 8-bit
    // picture, so its absence must not be logged.
    EXPECT_EQ(job.logged("No picture was made from", 3), c.jpeg);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchMergeOnly,
    ::testing::Values(MergeOnlyCase{"HdrOnly", false, {"0,1,0,0,1"}, {"AAnd2More.hdr"}},
                      // The JPEG is missing, so the group does not count.
                      MergeOnlyCase{"JpegAndHdr", true, {"0,1,0,0,0"}, {"AAnd2More.hdr"}}),
    [](const ::testing::TestParamInfo<MergeOnlyCase>& info) { return std::string(info.param.name); });

// The worker reads and writes the folders it was given, not the ones that a
// "<" turned into a space would name.
TEST_F(BatchThread, FoldersWithLessThanAreTheFoldersUsed)
{
    const QString exactInput = QFileInfo(input).path() + "/in<put";
    const QString exactOutput = QFileInfo(output).path() + "/out<put";
    // The job text writes a space as "<", so a real "<" in a name could be read back as a space.
    // This folder exists as a decoy: output sent to the wrong place would land in it and be seen.
    const QString spacedOutput = QFileInfo(output).path() + "/out put";
    ASSERT_TRUE(QDir().mkpath(exactInput));
    ASSERT_TRUE(QDir().mkpath(exactOutput));
    ASSERT_TRUE(QDir().mkpath(spacedOutput));
    int i = 0;
    for (const char* name : {"A.jpg", "B.jpg", "C.jpg"})
        ASSERT_TRUE(writeBytes(exactInput + "/" + name, jpegFrame(i++)));
    // "in put" has other files, which must not be taken.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(input).path() + "/in put"));
    // The decoy holds a single file. If it were read, no group of three could form and the report
    // would differ from "0,1,0,0,1".
    ASSERT_TRUE(writeBytes(QFileInfo(input).path() + "/in put/X.jpg", jpegFrame(0)));

    BatchJobChoices c = choices();
    c.inputFolder = exactInput;
    c.outputFolder = exactOutput;
    const JobRun job = run(c);
    EXPECT_EQ(job.reports, QStringList({"0,1,0,0,1"}));
    EXPECT_EQ(QDir(exactOutput).entryList(QDir::Files), QStringList({"AAnd2More.jpg"}));
    EXPECT_TRUE(QDir(spacedOutput).entryList(QDir::Files).isEmpty());
}

// --- Overwriting ----------------------------------------------------------------

struct OverwriteCase {
    const char* name;
    bool jpeg;
    bool hdr;
    QStringList existing; // outputs there before the job
    bool skipped;         // the group is reported without being loaded
};

class BatchOverwrite : public BatchThread, public ::testing::WithParamInterface<OverwriteCase> { };

// With overwriting off, only the chosen outputs decide: an HDR file that is there but not chosen
// doesn't cause a skip, and one missing chosen file is enough to make the group load.
TEST_P(BatchOverwrite, SkipsAGroupOnlyWhenEveryChosenOutputExists)
{
    const OverwriteCase& c = GetParam();
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    // These bytes are no picture, so a file that still equals them can't have been written by the
    // job.
    const QByteArray old("earlier output");
    for (const QString& name : c.existing)
        ASSERT_TRUE(writeBytes(output + "/" + name, old));
    BatchJobChoices choice = choices(c.jpeg, c.hdr);
    choice.overwrite = false;
    const JobRun job = run(choice);
    // A skipped group is still reported, but not counted as completed: its last field is 0.
    EXPECT_EQ(job.reports, QStringList({c.skipped ? "0,1,0,0,0" : "0,1,0,0,1"}));
    // Existing files are never replaced; the missing chosen ones are written.
    for (const QString& name : c.existing)
        EXPECT_EQ(fileBytes(output + "/" + name), old) << name.toStdString();
    EXPECT_EQ(QFile::exists(output + "/AAnd2More.jpg"), c.jpeg);
    // Without HDR output the file may exist only because it was there before, as in
    // UnchosenHdrThere.
    EXPECT_EQ(QFile::exists(output + "/AAnd2More.hdr"), c.hdr || c.existing.contains("AAnd2More.hdr"));
}

// In OnlyJpegOfBothThere the JPEG keeps its old bytes, the HDR file is written, and the group
// counts as completed.
INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchOverwrite,
    ::testing::Values(OverwriteCase{"JpegThere", true, false, {"AAnd2More.jpg"}, true},
                      OverwriteCase{"BothThere", true, true, {"AAnd2More.jpg", "AAnd2More.hdr"}, true},
                      OverwriteCase{"OnlyJpegOfBothThere", true, true, {"AAnd2More.jpg"}, false},
                      OverwriteCase{"OnlyHdrOfBothThere", true, true, {"AAnd2More.hdr"}, false},
                      OverwriteCase{"UnchosenHdrThere", true, false, {"AAnd2More.hdr"}, false}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return std::string(info.param.name); });

TEST_F(BatchThread, OverwritingReplacesAnEarlierOutput)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    ASSERT_TRUE(writeBytes(output + "/AAnd2More.jpg", "earlier output"));
    const JobRun job = run(choices());
    EXPECT_EQ(job.reports, QStringList({"0,1,0,0,1"}));
    // The earlier content was plain text, which has no JPEG signature, so this passes only if the
    // file was replaced.
    EXPECT_EQ(formatOf(output + "/AAnd2More.jpg"), FIF_JPEG);
}

// --- Pause and stop ---------------------------------------------------------------

TEST_F(BatchThread, StopWhilePausedSendsOneStopReport)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"});
    // Paused before it starts, the worker waits at its first checkpoint.
    const JobRun job = run(writeBatchJob(choices()), [](CBatchThread& w) { w.pause(); },
                           [](CBatchThread& w) { w.stop(); });
    // The total is already 2, so the groups were counted before the checkpoint. The stop flag is 1
    // and nothing is completed; there is no further report for the second group.
    EXPECT_EQ(job.reports, QStringList({"0,2,0,1,0"}));
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_EQ(job.finished, 1);
}

TEST_F(BatchThread, SecondStopKeepsStopping)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    // Both stops come before the thread starts, so starting must not clear the request. The second
    // must not undo the first either: unlike pause(), stop() is no toggle.
    const JobRun job = run(writeBatchJob(choices()),
                           [](CBatchThread& w) {
                               w.pause();
                               w.stop();
                               w.stop();
                           });
    EXPECT_EQ(job.reports, QStringList({"0,1,0,1,0"}));
    EXPECT_TRUE(outputs().isEmpty());
}

TEST_F(BatchThread, PauseTwiceResumes)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    // pause() toggles: the second call releases the worker. If it only paused again, the wait in
    // run() would time out.
    const JobRun job = run(writeBatchJob(choices()), [](CBatchThread& w) { w.pause(); },
                           [](CBatchThread& w) { w.pause(); });
    EXPECT_EQ(job.reports, QStringList({"0,1,0,0,1"}));
    EXPECT_EQ(outputs(), QStringList({"AAnd2More.jpg"}));
}

TEST_F(BatchThread, DeletingAPausedWorkerStopsAndWaitsForIt)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    auto worker = std::make_unique<CBatchThread>();
    ASSERT_TRUE(worker->initEngine(writeBatchJob(choices()), 3));
    // Pausing before the start guarantees that the thread still has its work ahead when the worker
    // is deleted. Qt aborts the program if a QThread is destroyed while running, so the destructor
    // has to stop and wait.
    worker->pause();
    worker->start();
    worker.reset(); // must not hang nor leave the thread running
    // An empty folder shows that the worker was stopped and not just released to finish its job.
    EXPECT_TRUE(outputs().isEmpty());
}

// --- Jobs that write nothing, or less ------------------------------------------

TEST_F(BatchThread, CorruptJpegFailsItsGroupOnly)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"});
    // Keeps only the first 300 bytes, so the file still begins like a JPEG but can't be decoded. E
    // is the middle file of the second group.
    ASSERT_TRUE(writeBytes(input + "/E.jpg", jpegFrame(1).left(300)));
    const JobRun job = run(choices());
    // The failed group has its report, the completed count stays at 1, and the stop flag stays 0:
    // a load failure doesn't end the job.
    EXPECT_EQ(job.reports, QStringList({"0,2,0,0,1", "1,2,0,0,1"}));
    EXPECT_EQ(outputs(), QStringList({"AAnd2More.jpg"}));
}

// A set that does not load is named in the batch log at level 3 with the
// reason, and the sets that loaded are not.
struct FailedSetCase {
    const char* name;
    int mode;
    QStringList files;
    QString broken;
    QString named;     // in the failure's line
    QString notNamed;  // a set that loaded
};

class BatchFailedSet : public BatchThread, public ::testing::WithParamInterface<FailedSetCase> { };

TEST_P(BatchFailedSet, IsNamedInTheLogWithTheReason)
{
    const FailedSetCase& c = GetParam();
    writeFrames(c.files);
    ASSERT_TRUE(writeBytes(input + "/" + c.broken, jpegFrame(1).left(300)));
    BatchJobChoices job = choices();
    job.mode = c.mode;
    // The local `run` hides the member function, hence `this->`.
    const JobRun run = this->run(job);
    QStringList failures;
    for (const LogLine& line : run.log)
        if (line.level == 3 && line.channel == 0 && line.text.startsWith("Can not load "))
            failures << line.text;
    // An assertion and not an expectation, because first() below needs an entry.
    ASSERT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures.first().contains(c.named)) << failures.first().toStdString();
    // The reason is the importer's.
    EXPECT_TRUE(failures.first().contains(": Can not load image:")) << failures.first().toStdString();
    EXPECT_FALSE(failures.first().contains(c.notNamed)) << failures.first().toStdString();
}

// A failed group is named by its output name and all its files, since one bad file loses the whole
// group. A single-file job names just the file.
INSTANTIATE_TEST_SUITE_P(
    Sets, BatchFailedSet,
    ::testing::Values(
        FailedSetCase{"Group", BatchModeCompose, {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"}, "E.jpg",
                      "DAnd2More (D.jpg, E.jpg, F.jpg)", "AAnd2More"},
        FailedSetCase{"SingleFile", BatchModeLdr, {"a.jpg", "b.jpg"}, "b.jpg", "Can not load b.jpg: ", "a.jpg"}),
    [](const ::testing::TestParamInfo<FailedSetCase>& info) { return std::string(info.param.name); });

TEST_F(BatchThread, OutputNameTakenByAFolderEndsTheJob)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"});
    ASSERT_TRUE(QDir(output).mkdir("AAnd2More.jpg"));
    const JobRun job = run(choices());
    // Unlike a file that fails to load, an output that can't be written stops the job: the flag is
    // 1 after the first group, and the second, whose name is free, is not tried.
    EXPECT_EQ(job.reports, QStringList({"0,2,0,1,0"}));
    EXPECT_EQ(outputs(), QStringList({"AAnd2More.jpg"}));
    EXPECT_TRUE(QFileInfo(output + "/AAnd2More.jpg").isDir());
    // Nothing may be left inside the folder that holds the name.
    EXPECT_TRUE(QDir(output + "/AAnd2More.jpg").isEmpty());
    EXPECT_EQ(job.finished, 1);
}

TEST_F(BatchThread, SameFolderIsRefused)
{
    writeFrames({"A.jpg", "B.jpg", "C.jpg"});
    BatchJobChoices c = choices();
    // The same folder spelled another way, through its parent. Comparing the two path texts would
    // miss it.
    c.outputFolder = input + "/../" + QFileInfo(input).fileName();
    const QStringList before = QDir(input).entryList(QDir::Files);
    const JobRun job = run(c);
    // A total of 0 although three files form a group: the job is refused before groups are
    // counted.
    EXPECT_EQ(job.reports, QStringList({"0,0,0,1,0"}));
    EXPECT_TRUE(job.logged("input folder", 3));
    EXPECT_EQ(QDir(input).entryList(QDir::Files), before);
}

TEST_F(BatchThread, WithoutSceneEveryGroupIsReportedAndNothingWritten)
{
    // Only the scene is removed; the job and its files are sound. Each group is therefore still
    // taken in turn and reported, with nothing completed and no stop.
    ASSERT_TRUE(removeFile("pipelines/batch.vesk"));
    writeFrames({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"});
    const JobRun job = run(choices(true, true));
    EXPECT_EQ(job.reports, QStringList({"0,2,0,0,0", "1,2,0,0,0"}));
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_TRUE(job.logged("Error in loading project file!", 3));
    EXPECT_TRUE(job.logged("Can not find importer:ImageImporter#0", 1));
    EXPECT_TRUE(job.logged("Can not find algorithm AlgorithmToneMapping!", 3));
}

struct EmptyJobCase {
    const char* name;
    QString text; // "%in" and "%out" stand for the folders
    QStringList files;
};

class BatchEmptyJobs : public BatchThread, public ::testing::WithParamInterface<EmptyJobCase> { };

TEST_P(BatchEmptyJobs, EndWithAStopReportOverNothing)
{
    const EmptyJobCase& c = GetParam();
    writeFrames(c.files);
    QString text = c.text;
    // Spaces become "<", as the job text requires. replace() works in place, so the folders are
    // copied first; otherwise the fixture's own paths would change and outputs() would look
    // elsewhere.
    text.replace("%in", QString(input).replace(' ', '<')).replace("%out", QString(output).replace(' ', '<'));
    const JobRun job = run(text);
    EXPECT_EQ(job.reports, QStringList({"0,0,0,1,0"}));
    EXPECT_EQ(job.finished, 1);
    EXPECT_TRUE(outputs().isEmpty());
}

// The jobs fail at different stages: the text doesn't parse, no folder is given, the folder is
// empty, two files are too few for a group of three, or a group size of 0 allows no group. All end
// in the same report with a total of 0.
INSTANTIATE_TEST_SUITE_P(
    Jobs, BatchEmptyJobs,
    ::testing::Values(
        EmptyJobCase{"BrokenText", "<batch><imageInputPath>%in</imageInputPath", {"A.jpg", "B.jpg", "C.jpg"}},
        EmptyJobCase{"NoInputFolder", "<batch><OutputFormat>JPG</OutputFormat></batch>", {}},
        EmptyJobCase{"EmptyFolder",
                     "<batch><imageInputPath>%in</imageInputPath><imageOutputPath>%out</imageOutputPath>"
                     "<OutputFormat>JPG</OutputFormat><mode mode_type=\"3\"><compose_number>3</compose_number></mode>"
                     "</batch>",
                     {}},
        EmptyJobCase{"NoCompleteGroup",
                     "<batch><imageInputPath>%in</imageInputPath><imageOutputPath>%out</imageOutputPath>"
                     "<OutputFormat>JPG</OutputFormat><mode mode_type=\"3\"><compose_number>3</compose_number></mode>"
                     "</batch>",
                     {"A.jpg", "B.jpg"}},
        EmptyJobCase{"GroupSizeZero",
                     "<batch><imageInputPath>%in</imageInputPath><imageOutputPath>%out</imageOutputPath>"
                     "<OutputFormat>JPG</OutputFormat><mode mode_type=\"3\"><compose_number>0</compose_number></mode>"
                     "</batch>",
                     {"A.jpg", "B.jpg"}}),
    [](const ::testing::TestParamInfo<EmptyJobCase>& info) { return std::string(info.param.name); });

TEST_F(BatchThread, BrokenTextIsLoggedWithTheParsersMessage)
{
    const JobRun job = run(QStringLiteral("<batch>\n<mode>"));
    EXPECT_TRUE(job.logged("line 2", 3));
    EXPECT_EQ(job.reports, QStringList({"0,0,0,1,0"}));
}

// --- Single files ---------------------------------------------------------------

TEST_F(BatchThread, LdrJobSkipsDeepTiffsWithTheLowerCaseExtension)
{
    const cv::Mat deep = BracketSynth::expose(scene(), 0, CV_16U);
    // The same 16-bit picture is written under both spellings of the suffix, so only the case of
    // the extension can explain why one is skipped and the other made.
    ASSERT_TRUE(writeBytes(input + "/deep.tif", encode(deep, FIF_TIFF)));
    ASSERT_TRUE(writeBytes(input + "/DEEP2.TIF", encode(deep, FIF_TIFF)));
    ASSERT_TRUE(writeBytes(input + "/IMG.0001.jpg", jpegFrame(1)));
    BatchJobChoices c = choices();
    c.mode = BatchModeLdr;
    const JobRun job = run(c);
    // Reports of single-file jobs have four fields, without the completed count. The skipped file
    // is reported like the others.
    EXPECT_EQ(job.reports, QStringList({"0,3,0,0", "1,3,0,0", "2,3,0,0"}));
    // Only the last suffix is replaced, so "IMG.0001.jpg" keeps its inner dot.
    EXPECT_EQ(outputs(), QStringList({"DEEP2_WJ.jpg", "IMG.0001_WJ.jpg"}));
    EXPECT_EQ(sizeOf(output + "/IMG.0001_WJ.jpg"), QSize(128, 64));
}

// The folder's listing leaves named pipes out, but not a link to one: a
// link named like a picture that leads to a pipe fails its file or group at
// once, and the others are made.
struct PipeLinkCase {
    const char* name;
    int mode;
    QStringList frames;
    QString link;
    QStringList reports;
    QStringList outputs;
    QString named;
};

class BatchPipeLink : public BatchThread, public ::testing::WithParamInterface<PipeLinkCase> { };

TEST_P(BatchPipeLink, FailsItsSetWithoutWaiting)
{
    const PipeLinkCase& c = GetParam();
    writeFrames(c.frames);
    // The pipe lies beside the input folder, so the link is the only way the job can come upon it.
    const QString pipe = input + "/../pipe";
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    ASSERT_TRUE(QFile::link(pipe, input + "/" + c.link));
    BatchJobChoices choices = this->choices();
    choices.mode = c.mode;
    JobRun job;
    // Opening a pipe that has no writer blocks the reader. The job therefore runs under a helper
    // that notices this, and its result is asserted before `job` is used.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] { job = run(choices); }));
    EXPECT_EQ(job.reports, c.reports);
    EXPECT_EQ(outputs(), c.outputs);
    // Two lines are expected: this one at level 3 names the file or group, and the one below at
    // level 1 names the link itself.
    EXPECT_TRUE(job.logged(c.named + ": Can not load image:", 3));
    // The engine's own line gives the reason.
    EXPECT_TRUE(job.logged(c.link + ": Not a regular file", 1));
}

// In the group case the link supplies the sixth name, so D, E and F form a complete group that
// then fails to load, while the first group is still written.
INSTANTIATE_TEST_SUITE_P(
    Jobs, BatchPipeLink,
    ::testing::Values(PipeLinkCase{"SingleFile", BatchModeLdr, {"a.jpg"}, "b.tif", {"0,2,0,0", "1,2,0,0"},
                                   {"a_WJ.jpg"}, "Can not load b.tif"},
                      PipeLinkCase{"Group", BatchModeCompose, {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg"}, "F.jpg",
                                   {"0,2,0,0,1", "1,2,0,0,1"}, {"AAnd2More.jpg"}, "DAnd2More (D.jpg, E.jpg, F.jpg)"}),
    [](const ::testing::TestParamInfo<PipeLinkCase>& info) { return std::string(info.param.name); });

TEST_F(BatchThread, SingleFileJobLeavesAnExistingOutputWithoutOverwriting)
{
    writeFrames({"a.jpg", "b.jpg"});
    ASSERT_TRUE(writeBytes(output + "/a_WJ.jpg", "earlier output"));
    BatchJobChoices c = choices();
    c.mode = BatchModeLdr;
    c.overwrite = false;
    const JobRun job = run(c);
    // These reports would be the same if a file had failed, since they carry no completed count.
    // The files' contents have to show what happened.
    EXPECT_EQ(job.reports, QStringList({"0,2,0,0", "1,2,0,0"}));
    EXPECT_EQ(fileBytes(output + "/a_WJ.jpg"), QByteArray("earlier output"));
    EXPECT_EQ(formatOf(output + "/b_WJ.jpg"), FIF_JPEG);
}

// --- The scene ------------------------------------------------------------------

TEST_F(BatchThread, SceneChainsTheStepsInTheirOrderOnScreen)
{
    CBatchThread worker;
    // The worker is never started: initEngine() alone loads the scene, even with an empty job
    // text, so its objects can be read from this thread.
    ASSERT_TRUE(worker.initEngine(QString(), 1));
    CObjectManager* manager = worker.base()->getObjectManager();
    QStringList chain;
    // Follows each node's "post_work_object" to the next by name. The limit of 40, well above the
    // 16 nodes expected, ends the walk if the links form a loop.
    for (CBaseObject* node = manager->findObject("ImageImporter#0", 0); node && chain.size() < 40;) {
        chain << node->getName();
        IPropertyBase* property = node->getProperty("post_work_object");
        // The value needs a name of its own because `next` points into it. A node without the
        // property gives an empty value, the cast then gives null, and the chain ends.
        const CAny value = property ? property->getAnyValue() : CAny();
        const QString* next = any_cast<QString>(&value);
        node = next && !next->isEmpty() ? manager->findObject(*next, 0) : nullptr;
    }
    // The full list is compared, so a node added, lost or moved in the scene fails here. The link
    // from AlgorithmMerge to AlgorithmToneMapping is the one the merge-only tests cut.
    EXPECT_EQ(chain, QStringList({"ImageImporter#0", "AlgorithmMerge", "AlgorithmToneMapping", "Algorithm_Noise#0",
                                  "AlgorithmGlobalBegin#0", "AlgorithmGlobal_Exposure#0",
                                  "AlgorithmGlobal_Brightness#0", "AlgorithmGlobal_Contrast#0",
                                  "AlgorithmGlobal_LightDark#0", "AlgorithmGlobal_WhiteBlackPoint#0",
                                  "AlgorithmGlobal_Curve#0", "AlgorithmGlobal_Saturation#0", "AlgorithmColor#0",
                                  "Algorithm_LensCorrection#0", "Algorithm_Aberration#0", "AlgorithmGlobalEnd"}));
}
