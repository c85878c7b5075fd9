// The journal of a patch being put in place: its text, and settling it from
// every state a crash can leave (old or new, never missing).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "PatchJournal.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"

using namespace Updater;
namespace fs = std::filesystem;

namespace {

PatchJournal sampleJournal()
{
    PatchJournal journal;
    journal.patch = "p 303%.bin";
    journal.folders = {"fresh", "fresh/deeper"};
    journal.files.push_back({true, "HDR Brivane", ".brivane-staged-aB3dE9", ".brivane-old-aB3dE9"});
    journal.files.push_back({true, "sub/b.txt", "sub/.brivane-staged-111111", "sub/.brivane-old-111111"});
    journal.files.push_back({false, "fresh/deeper/n\nl.txt", "fresh/deeper/.brivane-staged-222222", ""});
    return journal;
}

TEST(PatchJournalText, FormatIsReadableAndParsesBack)
{
    const PatchJournal journal = sampleJournal();
    const std::string text = journal.format();
    EXPECT_EQ(text,
              "brivane-update-journal 1\n"
              "patch p%20303%25.bin\n"
              "folder fresh\n"
              "folder fresh/deeper\n"
              "file replace HDR%20Brivane .brivane-staged-aB3dE9 .brivane-old-aB3dE9\n"
              "file replace sub/b.txt sub/.brivane-staged-111111 sub/.brivane-old-111111\n"
              "file new fresh/deeper/n%0Al.txt fresh/deeper/.brivane-staged-222222 -\n"
              "end\n");
    PatchJournal back;
    ASSERT_TRUE(PatchJournal::parse(text, &back));
    EXPECT_EQ(back.format(), text);
    EXPECT_EQ(back.files[2].target, "fresh/deeper/n\nl.txt");
    EXPECT_FALSE(back.files[2].existed);
}

struct BadText {
    const char* name;
    const char* text;
};

class PatchJournalRefused : public ::testing::TestWithParam<BadText> {};

TEST_P(PatchJournalRefused, NotParsed)
{
    PatchJournal journal;
    EXPECT_FALSE(PatchJournal::parse(GetParam().text, &journal));
}

INSTANTIATE_TEST_SUITE_P(Texts, PatchJournalRefused, ::testing::Values(
    BadText {"Empty", ""},
    BadText {"OtherFirstLine", "brivane-update-journal 2\npatch p\nend\n"},
    BadText {"NoEnd", "brivane-update-journal 1\npatch p\nfile new a .brivane-staged-1 -\n"},
    BadText {"TextAfterEnd", "brivane-update-journal 1\npatch p\nend\nfile new a .brivane-staged-1 -\n"},
    BadText {"NoPatch", "brivane-update-journal 1\nend\n"},
    BadText {"TargetLeavesTheFolder", "brivane-update-journal 1\npatch p\nfile new ../a .brivane-staged-1 -\nend\n"},
    BadText {"AbsoluteFolder", "brivane-update-journal 1\npatch p\nfolder /tmp\nend\n"},
    BadText {"StagedInAnotherFolder", "brivane-update-journal 1\npatch p\nfile new a/b x/.brivane-staged-1 -\nend\n"},
    BadText {"StagedWithoutItsPrefix", "brivane-update-journal 1\npatch p\nfile new a b -\nend\n"},
    BadText {"BackupWithoutItsPrefix",
             "brivane-update-journal 1\npatch p\nfile replace a .brivane-staged-1 .brivane-staged-2\nend\n"},
    BadText {"NewFileWithABackup", "brivane-update-journal 1\npatch p\nfile new a .brivane-staged-1 .brivane-old-1\nend\n"},
    BadText {"BadEscape", "brivane-update-journal 1\npatch p%4\nend\n"},
    BadText {"ZeroByteInAName", "brivane-update-journal 1\npatch p\nfile new ..%00x .brivane-staged-1 -\nend\n"},
    BadText {"UnknownLine", "brivane-update-journal 1\npatch p\nmove a b\nend\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settling ------------------------------------------------------------------

// A folder in the middle of putting sampleJournal-like files in place: two
// replaced files ("A" becomes "a", "B" becomes "b") and one new file in a new
// folder. Each file is set to one of the states a commit passes through.
enum class Stage {
    Staged,          // staged file written, target old
    BackedUp,        // and the backup made
    Placed,          // staged renamed over the target; backup left
    PlacedCleaned,   // and the backup removed (forward settling)
    PutBack,         // placed, then put back by a settling (target old, nothing left)
};

struct SettleCase {
    const char* name;
    Stage first, second, fresh;
    bool forward;
};

class SettleJournal : public ::testing::TestWithParam<SettleCase> {
protected:
    void prepare(const std::string& target, const std::string& staged, const std::string& backup,
                 const std::optional<std::string>& oldContent, const std::string& newContent, Stage stage)
    {
        const bool placed = stage == Stage::Placed || stage == Stage::PlacedCleaned;
        if (oldContent)
            folder.write(target, placed ? newContent : *oldContent);
        else if (placed)
            folder.write(target, newContent);
        if (stage == Stage::Staged || stage == Stage::BackedUp)
            folder.write(staged, newContent);
        if (oldContent && (stage == Stage::BackedUp || stage == Stage::Placed))
            folder.write(backup, *oldContent);
    }

    TempFolder folder;
};

TEST_P(SettleJournal, EveryFileOldOrNewAndNothingLeft)
{
    const SettleCase& c = GetParam();
    PatchJournal journal;
    journal.patch = "p.bin";
    journal.folders = {"fresh"};
    journal.files.push_back({true, "a.txt", ".brivane-staged-000001", ".brivane-old-000001"});
    journal.files.push_back({true, "sub/b.txt", "sub/.brivane-staged-000002", "sub/.brivane-old-000002"});
    journal.files.push_back({false, "fresh/n.txt", "fresh/.brivane-staged-000003", ""});
    folder.write("keep.txt", "untouched");
    prepare("a.txt", ".brivane-staged-000001", ".brivane-old-000001", std::string("A"), "a", c.first);
    prepare("sub/b.txt", "sub/.brivane-staged-000002", "sub/.brivane-old-000002", std::string("B"), "b", c.second);
    if (c.fresh != Stage::PutBack)
        fs::create_directories(folder.path() / "fresh"); // a settling that went back removed it
    prepare("fresh/n.txt", "fresh/.brivane-staged-000003", "", std::nullopt, "n", c.fresh);
    ASSERT_TRUE(writeJournal(folder.path().string(), journal));

    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), c.forward ? Recovery::RolledForward : Recovery::RolledBack);
    std::map<std::string, std::string> expected;
    expected["keep.txt"] = "0 file untouched";
    expected["sub"] = "0 folder";
    if (c.forward) {
        // Forward: each file as the commit (or a settling before) left it.
        expected["a.txt"] = c.first == Stage::PutBack ? "0 file A" : "0 file a";
        expected["sub/b.txt"] = c.second == Stage::PutBack ? "0 file B" : "0 file b";
        if (c.fresh != Stage::PutBack) {
            expected["fresh"] = "0 folder";
            expected["fresh/n.txt"] = "0 file n";
        }
    } else {
        expected["a.txt"] = "0 file A";
        expected["sub/b.txt"] = "0 file B";
    }
    // Permission bits aside, the tree is exactly the old or the new one.
    std::map<std::string, std::string> tree;
    for (const auto& [name, entry] : treeSnapshot(folder.path()))
        tree[name] = "0" + entry.substr(entry.find(' '));
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::NoJournal);
}

INSTANTIATE_TEST_SUITE_P(States, SettleJournal, ::testing::Values(
    SettleCase {"NothingPlaced", Stage::Staged, Stage::Staged, Stage::Staged, false},
    SettleCase {"BackupMadeNothingPlaced", Stage::BackedUp, Stage::Staged, Stage::Staged, false},
    SettleCase {"FirstPlaced", Stage::Placed, Stage::BackedUp, Stage::Staged, false},
    SettleCase {"TwoPlaced", Stage::Placed, Stage::Placed, Stage::Staged, false},
    SettleCase {"AllPlaced", Stage::Placed, Stage::Placed, Stage::Placed, true},
    SettleCase {"AllPlacedOneBackupGone", Stage::PlacedCleaned, Stage::Placed, Stage::Placed, true},
    SettleCase {"SecondSettlingAfterOneWasPutBack", Stage::PutBack, Stage::Placed, Stage::Staged, false},
    SettleCase {"SettlingDoneButTheJournalLeft", Stage::PutBack, Stage::PutBack, Stage::PutBack, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatchJournalRecovery, LeftAloneWhileAnUpdateHoldsTheFolder)
{
    TempFolder folder;
    folder.write("a.txt", "a");
    PatchJournal journal;
    journal.patch = "p.bin";
    journal.files.push_back({false, "a.txt", ".brivane-staged-000001", ""});
    ASSERT_TRUE(writeJournal(folder.path().string(), journal));
    {
        UpdateFolderLock update(folder.path().string());
        ASSERT_TRUE(update.held());
        EXPECT_FALSE(UpdateFolderLock(folder.path().string()).held()) << "one holder at a time";
        EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::Busy);
        EXPECT_TRUE(fs::exists(folder.path() / kJournalName));
        EXPECT_EQ(readAll(folder.path() / "a.txt"), "a");
    }
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::RolledForward);
    EXPECT_FALSE(fs::exists(folder.path() / kJournalName));
}

TEST(PatchJournalRecovery, UnreadableJournalStaysAndFails)
{
    TempFolder folder;
    folder.write(kJournalName, "brivane-update-journal 1\npatch p\nfile new ../../etc/x .brivane-staged-1 -\nend\n");
    folder.write(std::string(kJournalName) + ".tmp", "half a journal");
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::Failed);
    EXPECT_TRUE(fs::exists(folder.path() / kJournalName));
    EXPECT_FALSE(fs::exists(folder.path() / (std::string(kJournalName) + ".tmp")))
        << "a journal never renamed into place stood for no rename";
}

} // namespace
