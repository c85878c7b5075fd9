// Which files a batch job takes, how they form groups and what the outputs
// are called.

#include "BatchFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Vesk;

namespace {

// Checks the functions behind a batch job against lists written out by hand. Names run from
// listBatchFolder, which picks and sorts them by a mode's filters, through formBatchGroups, which
// cuts them into runs of one suffix, to the output names, where BatchOutputNames keeps repeats
// apart. The tests of listing and of comparing folders work on a temporary folder on disk; the
// others work on names alone, so their files need not exist.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

struct GroupCase {
    const char* name;
    QStringList entries;
    int groupSize;
    QStringList names; // of the groups, in order
    // An empty list here means that the test compares the names only.
    QVector<QStringList> files;
};

class BatchGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(BatchGroups, FormsRunsOfOneSuffix)
{
    const GroupCase& c = GetParam();
    const QVector<BatchGroup> groups = formBatchGroups(c.entries, c.groupSize);
    QStringList names;
    QVector<QStringList> files;
    for (const BatchGroup& g : groups) {
        names << g.name;
        files << g.files;
    }
    EXPECT_EQ(names, c.names);
    if (!c.files.isEmpty()) {
        EXPECT_EQ(files, c.files);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchGroups,
    ::testing::Values(
        GroupCase{"SixFilesInTwoGroups",
                  {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"},
                  3,
                  {"AAnd2More", "DAnd2More"},
                  {{"A.jpg", "B.jpg", "C.jpg"}, {"D.jpg", "E.jpg", "F.jpg"}}},
        GroupCase{"BrokenRunsDropped", {"a.jpg", "b.tif", "c.jpg", "d.jpg", "e.jpg"}, 3, {"cAnd2More"}, {}},
        GroupCase{"IncompleteLastGroup", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, 3, {"aAnd2More"}, {}},
        GroupCase{"GroupsOfOne", {"x.cr2", "y.jpg"}, 1, {"xAnd0More", "yAnd0More"}, {}},
        GroupCase{"SuffixIgnoresCase", {"x.JPG", "y.jpg"}, 2, {"xAnd1More"}, {}},
        GroupCase{"SizeBelowOne", {"x.jpg", "y.jpg"}, 0, {}, {}},
        GroupCase{"FewerFilesThanSize", {"x.jpg"}, 3, {}, {}},
        // The base ends at the last dot: dated names stay apart.
        GroupCase{"DottedNames",
                  {"2023.05.01-1.jpg", "2023.05.01-2.jpg", "2023.05.01-3.jpg", "2023.05.01-4.jpg",
                   "2023.05.01-5.jpg", "2023.05.01-6.jpg"},
                  3,
                  {"2023.05.01-1And2More", "2023.05.01-4And2More"},
                  {}},
        GroupCase{"OneDotName", {"IMG_0001.CR2", "IMG_0002.CR2", "IMG_0003.CR2"}, 3, {"IMG_0001And2More"}, {}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(BatchFiles, NamesOfSingleFiles)
{
    EXPECT_EQ(singleOutputName("IMG_0001.CR2"), "IMG_0001_WJ");
    EXPECT_EQ(singleOutputName("IMG.0001.CR2"), "IMG.0001_WJ");
    EXPECT_EQ(singleOutputName("noext"), "noext_WJ");
    // The suffix is what follows the last dot, in capitals, so names that differ only in its case
    // compare as equal.
    EXPECT_EQ(batchNameSuffix("a.b.TiF"), "TIF");
    EXPECT_EQ(batchNameSuffix("noext"), "");
}

TEST(BatchFiles, NamesAlreadyGivenGetANumber)
{
    // One object serves all the claims, as it remembers what it gave out. The last claim asks for
    // IMGAnd2More_2, which the second claim already received, so it gets a further _2.
    BatchOutputNames names;
    EXPECT_EQ(names.claim("IMGAnd2More"), "IMGAnd2More");
    EXPECT_EQ(names.claim("IMGAnd2More"), "IMGAnd2More_2");
    EXPECT_EQ(names.claim("IMGAnd2More"), "IMGAnd2More_3");
    EXPECT_EQ(names.claim("imgAnd2More"), "imgAnd2More"); // another file on this file system
    EXPECT_EQ(names.claim("IMGAnd2More_2"), "IMGAnd2More_2_2");
}

TEST(BatchFiles, GroupFilterListIsShared)
{
    const QStringList all = batchNameFilters(BatchModeCompose);
    // The total equals the counts checked below, 15 + 8 + 2, so a filter added for one mode can
    // change two numbers in this test.
    EXPECT_EQ(all.size(), 25);
    EXPECT_TRUE(all.contains("*.mrw"));
    EXPECT_TRUE(all.contains("*.jpeg"));
    EXPECT_EQ(batchNameFilters(BatchModeRaw).size(), 15);
    EXPECT_EQ(batchNameFilters(BatchModeLdr).size(), 8);
    EXPECT_EQ(batchNameFilters(BatchModeHdr), QStringList({"*.hdr", "*.exr"}));
    EXPECT_TRUE(batchNameFilters(9).isEmpty());
}

TEST(BatchFiles, ListsMatchingFilesSortedWithoutRegardToCase)
{
    QTemporaryDir dir;
    for (const char* name : {"b.JPG", "A.jpg", "c.jpeg", "d.MRW", "notes.txt", ".hidden.jpg", "a.tif", "B.exr"})
        touch(dir.filePath(name));
    // A folder whose name fits a filter must stay out of the list, as must the hidden file and
    // notes.txt.
    ASSERT_TRUE(QDir(dir.path()).mkdir("e.jpg"));
    EXPECT_EQ(listBatchFolder(dir.path(), batchNameFilters(BatchModeCompose)),
              QStringList({"A.jpg", "a.tif", "B.exr", "b.JPG", "c.jpeg", "d.MRW"}));
    EXPECT_EQ(listBatchFolder(dir.path(), batchNameFilters(BatchModeHdr)), QStringList({"B.exr"}));
    EXPECT_TRUE(listBatchFolder(dir.path() + "/none", batchNameFilters(BatchModeLdr)).isEmpty());
    EXPECT_TRUE(listBatchFolder(QString(), batchNameFilters(BatchModeLdr)).isEmpty());
}

TEST(BatchFiles, PlannedNamesNeverRepeat)
{
    // "a.jpg" and "a.png" share a base; the second output is numbered.
    EXPECT_EQ(plannedOutputNames({"a.jpg", "a.png", "b.jpg"}, BatchModeLdr, 1),
              QStringList({"a_WJ", "a_WJ_2", "b_WJ"}));
    // The pairs are a.jpg with b.jpg and a.tif with c.tif; both take the base a, so the second
    // gets a number.
    EXPECT_EQ(plannedOutputNames({"a.jpg", "b.jpg", "a.tif", "c.tif"}, BatchModeCompose, 2),
              QStringList({"aAnd1More", "aAnd1More_2"}));
    EXPECT_TRUE(plannedOutputNames({"a.jpg"}, BatchModeCompose, 2).isEmpty());
}

TEST(BatchFiles, SameFolderThroughLinksAndDots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(QFile::link(dir.filePath("in"), dir.filePath("link")));
    EXPECT_TRUE(isSameBatchFolder(dir.filePath("in"), dir.filePath("link")));
    EXPECT_TRUE(isSameBatchFolder(dir.filePath("in"), dir.filePath("out/../in/")));
    EXPECT_FALSE(isSameBatchFolder(dir.filePath("in"), dir.filePath("out")));
    // A missing folder matches nothing, not even itself; otherwise two paths that lead nowhere
    // would count as one folder.
    EXPECT_FALSE(isSameBatchFolder(dir.filePath("none"), dir.filePath("none")));
}

} // namespace
