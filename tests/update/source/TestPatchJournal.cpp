// The journal of a patch being put in place: its text, and settling it from
// every state a crash or a power cut can leave (old or new, never missing),
// never beyond the program folder, and never a journal that is not the
// user's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <functional>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "LogCapture.h"
#include "PatchApplier.h"
#include "PatchBuilder.h"
#include "PatchJournal.h"
#include "PatchTestKeys.h"
#include "PathText.h"
#include "ResultCode.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "UpdateMessages.h"
#include "UpdateSigner.h"
#include "VersionFile.h"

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
    PatchJournal journal = sampleJournal();
    journal.files[1].checked = true;
    journal.files[1].size = 3;
    journal.files[1].digest = Sha256::of("new");
    const std::string text = journal.format();
    EXPECT_EQ(text,
              "brivane-update-journal 2\n"
              "patch p%20303%25.bin\n"
              "phase commit\n"
              "folder fresh\n"
              "folder fresh/deeper\n"
              "file replace HDR%20Brivane .brivane-staged-aB3dE9 .brivane-old-aB3dE9\n"
              "file replace sub/b.txt sub/.brivane-staged-111111 sub/.brivane-old-111111 3 "
                  + toHex(Sha256::of("new")) + "\n"
              "file new fresh/deeper/n%0Al.txt fresh/deeper/.brivane-staged-222222 -\n"
              "end\n");
    PatchJournal back;
    ASSERT_TRUE(PatchJournal::parse(text, &back));
    EXPECT_EQ(back.format(), text);
    EXPECT_EQ(back.files[2].target, "fresh/deeper/n\nl.txt");
    EXPECT_FALSE(back.files[2].existed);
    EXPECT_TRUE(back.files[1].checked);
    EXPECT_EQ(back.files[1].digest, Sha256::of("new"));

    journal.phase = PatchJournal::Phase::Staging;
    journal.files[1].checked = false;
    ASSERT_TRUE(PatchJournal::parse(journal.format(), &back));
    EXPECT_EQ(back.phase, PatchJournal::Phase::Staging);
}

TEST(PatchJournalText, FirstFormatStillRead)
{
    PatchJournal journal;
    ASSERT_TRUE(PatchJournal::parse("brivane-update-journal 1\npatch p\nfolder f\n"
                                    "file replace a .brivane-staged-1 .brivane-old-1\nend\n",
                                    &journal));
    EXPECT_EQ(journal.phase, PatchJournal::Phase::Commit);
    ASSERT_EQ(journal.files.size(), 1u);
    EXPECT_FALSE(journal.files[0].checked) << "settled by whether its staged file is gone";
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
    BadText {"RawControlByteInAName", "brivane-update-journal 1\npatch p\x01q\nend\n"},
    BadText {"RawDelInAName", "brivane-update-journal 1\npatch p\x7fq\nend\n"},
    BadText {"UnknownLine", "brivane-update-journal 1\npatch p\nmove a b\nend\n"},
    BadText {"NoPhase", "brivane-update-journal 2\npatch p\nend\n"},
    BadText {"PhaseInTheFirstFormat", "brivane-update-journal 1\npatch p\nphase commit\nend\n"},
    BadText {"TwoPhases", "brivane-update-journal 2\npatch p\nphase commit\nphase staging\nend\n"},
    BadText {"ShortDigest", "brivane-update-journal 2\npatch p\nphase commit\nfile new a .brivane-staged-1 - 3 abc\nend\n"},
    BadText {"SizeNotANumber",
             "brivane-update-journal 2\npatch p\nphase commit\nfile new a .brivane-staged-1 - -3 "
             "0000000000000000000000000000000000000000000000000000000000000000\nend\n"},
    BadText {"CheckedWhileStaging",
             "brivane-update-journal 2\npatch p\nphase staging\nfile new a .brivane-staged-1 - 3 "
             "0000000000000000000000000000000000000000000000000000000000000000\nend\n"}),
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

TEST(PatchJournalRecovery, JournalNeverRenamedIntoPlaceGoes)
{
    TempFolder folder;
    folder.write(std::string(kJournalName) + ".tmp", "half a journal");
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::NoJournal);
    EXPECT_FALSE(fs::exists(folder.path() / (std::string(kJournalName) + ".tmp")))
        << "a journal never renamed into place stood for nothing done";
}

TEST(PatchJournalRecovery, PatchNameWithControlsLogsOneLine)
{
    TempFolder folder;
    folder.write(kJournalName, "brivane-update-journal 2\npatch p%0AUpdate:%20forged%1B[31m\nphase commit\nend\n");
    LogCapture log;
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::RolledForward);
    const std::string text = log.text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_NE(text.find("p\\x0AUpdate: forged\\x1B[31m"), std::string::npos) << text;
}

// U+009B in UTF-8: to a terminal the same as ESC [.
TEST(PatchJournalRecovery, PatchNameWithC1ControlIsEscaped)
{
    TempFolder folder;
    folder.write(kJournalName, "brivane-update-journal 2\npatch p%C2%9B31m\xe8\xa1\xa5\xe4\xb8\x81\nphase commit\nend\n");
    LogCapture log;
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::RolledForward);
    const std::string text = log.text();
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << "no control sequence reaches the terminal";
    EXPECT_NE(text.find("p\\xC2\\x9B31m\xe8\xa1\xa5\xe4\xb8\x81"), std::string::npos) << "the rest stays readable: " << text;
}

// Settling by content ------------------------------------------------------

// Two replaced files and a new one in a new folder, in the state a crash or
// a power cut left each.
enum class Left {
    Placed, // the new content at the target; a replaced file's backup beside it
    Staged, // the staged file written, the target old
    Lost,   // the staged file's name lost before its rename: the target old (or absent), nothing beside it
};

struct ContentCase {
    const char* name;
    PatchJournal::Phase phase;
    Left first, second, fresh;
    bool forward;
};

class SettleByContent : public ::testing::TestWithParam<ContentCase> {
protected:
    void leave(const PatchJournal::File& file, const std::optional<std::string>& old, const std::string& fresh,
               Left left)
    {
        if (left == Left::Placed)
            folder.write(file.target, fresh);
        else if (old)
            folder.write(file.target, *old);
        if (left == Left::Staged)
            folder.write(file.staged, fresh);
        if (left == Left::Placed && old)
            folder.write(file.backup, *old);
    }

    static PatchJournal::File entry(bool existed, const std::string& target, const std::string& suffix,
                                    const std::string& content)
    {
        const std::string folder = folderOf(target).empty() ? std::string() : folderOf(target) + "/";
        PatchJournal::File file {existed, target, folder + kStagedPrefix + suffix,
                                 existed ? folder + kBackupPrefix + suffix : std::string()};
        file.checked = true;
        file.size = content.size();
        file.digest = Sha256::of(content);
        return file;
    }

    TempFolder folder;
};

TEST_P(SettleByContent, EveryFileOldOrNewAndNothingLeft)
{
    const ContentCase& c = GetParam();
    PatchJournal journal;
    journal.patch = "p.bin";
    journal.phase = c.phase;
    journal.folders = {"fresh"};
    journal.files = {entry(true, "a.txt", "k3J9a0", "new a"), entry(true, "sub/b.txt", "k3J9a1", "new b"),
                     entry(false, "fresh/n.txt", "k3J9a2", "new n")};
    if (c.phase == PatchJournal::Phase::Staging) {
        for (PatchJournal::File& file : journal.files)
            file.checked = false;
    }
    folder.write("keep.txt", "untouched");
    fs::create_directories(folder.path() / "fresh");
    leave(journal.files[0], std::string("old a"), "new a", c.first);
    leave(journal.files[1], std::string("old b"), "new b", c.second);
    leave(journal.files[2], std::nullopt, "new n", c.fresh);
    ASSERT_TRUE(writeJournal(folder.path().string(), journal));

    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), c.forward ? Recovery::RolledForward : Recovery::RolledBack);
    std::map<std::string, std::string> expected {{"keep.txt", "file untouched"}, {"sub", "folder"}};
    expected["a.txt"] = c.forward ? "file new a" : "file old a";
    expected["sub/b.txt"] = c.forward ? "file new b" : "file old b";
    if (c.forward) {
        expected["fresh"] = "folder";
        expected["fresh/n.txt"] = "file new n";
    }
    std::map<std::string, std::string> tree;
    for (const auto& [name, entry] : treeSnapshot(folder.path()))
        tree[name] = entry.substr(entry.find(' ') + 1); // permission bits aside
    EXPECT_EQ(tree, expected) << "exactly the old or the new version";
}

INSTANTIATE_TEST_SUITE_P(States, SettleByContent, ::testing::Values(
    ContentCase {"StagedFileLostBeforeItsRename", PatchJournal::Phase::Commit, Left::Placed, Left::Lost, Left::Placed,
                 false},
    ContentCase {"StagedFileLostAnotherStillStaged", PatchJournal::Phase::Commit, Left::Placed, Left::Lost,
                 Left::Staged, false},
    ContentCase {"NewFileLostBeforeItsRename", PatchJournal::Phase::Commit, Left::Placed, Left::Placed, Left::Lost,
                 false},
    ContentCase {"EveryStagedFileLost", PatchJournal::Phase::Commit, Left::Lost, Left::Lost, Left::Lost, false},
    ContentCase {"FirstPlacedOthersStaged", PatchJournal::Phase::Commit, Left::Placed, Left::Staged, Left::Staged,
                 false},
    ContentCase {"AllPlaced", PatchJournal::Phase::Commit, Left::Placed, Left::Placed, Left::Placed, true},
    ContentCase {"KilledWhileStaging", PatchJournal::Phase::Staging, Left::Staged, Left::Lost, Left::Staged, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Confinement ----------------------------------------------------------------

// A program folder whose "lnk" leads to a folder beside it, "outside", which
// holds files of the names a journal uses. In the journal texts "$OUT"
// stands for the outside folder's path and "$NUL" for a zero byte.
struct ConfinedCase {
    const char* name;
    const char* journal;
    Recovery recovery;
};

class JournalThroughALink : public ::testing::TestWithParam<ConfinedCase> {
protected:
    JournalThroughALink()
    {
        program = base.path() / "program";
        outside = base.path() / "outside";
        base.write("program/config/version.cfg", "[Main]\nVersion=3.0.2\n");
        base.write("program/a.txt", "A");
        base.write("program/.brivane-staged-000000", "a"); // a staged file left: settling goes back
        base.write("outside/victim.txt", "precious");
        base.write("outside/.brivane-staged-000001", "staged outside");
        base.write("outside/.brivane-old-000001", "old outside");
        base.write("outside/deeper/victim.txt", "precious too");
        fs::create_directories(outside / "sub");
        fs::create_directory_symlink(outside, program / "lnk");
    }

    std::string journalText() const
    {
        std::string text = GetParam().journal;
        for (std::size_t at; (at = text.find("$OUT")) != std::string::npos;)
            text.replace(at, 4, outside.string());
        for (std::size_t at; (at = text.find("$NUL")) != std::string::npos;)
            text.replace(at, 4, std::string(1, '\0'));
        return text;
    }

    TempFolder base;
    fs::path program;
    fs::path outside;
};

TEST_P(JournalThroughALink, NothingOutsideChangesAndTheUserIsTold)
{
    base.write("program/" + std::string(kJournalName), journalText());
    const auto outsideBefore = treeSnapshot(outside);
    const auto programBefore = treeSnapshot(program);

    LogCapture log;
    EXPECT_EQ(finishInterruptedUpdate(program.string()), GetParam().recovery);
    EXPECT_EQ(treeSnapshot(outside), outsideBefore) << "byte for byte";
    EXPECT_EQ(treeSnapshot(program), programBefore) << "nothing settled, the journal kept";
    EXPECT_NE(log.text().find(kJournalName), std::string::npos) << log.text();
    const int code = GetParam().recovery == Recovery::Untrusted ? Result::JournalUntrusted : Result::JournalUnreadable;
    EXPECT_TRUE(resultMessage(code, QString::fromStdString(program.string())).contains(QLatin1String(kJournalName)));
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalThroughALink, ::testing::Values(
    ConfinedCase {"NewFileThroughTheLink",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file new lnk/victim.txt lnk/.brivane-staged-000009 -\nend\n",
                  Recovery::Untrusted},
    ConfinedCase {"ReplacedFileThroughTheLink",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file replace lnk/victim.txt lnk/.brivane-staged-000001 lnk/.brivane-old-000001\nend\n",
                  Recovery::Untrusted},
    ConfinedCase {"FolderThroughTheLink",
                  "brivane-update-journal 1\npatch p\nfolder lnk/sub\nfile new a.txt .brivane-staged-000000 -\nend\n",
                  Recovery::Untrusted},
    ConfinedCase {"DeeperFileThroughTheLink",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file new lnk/deeper/victim.txt lnk/deeper/.brivane-staged-000009 -\nend\n",
                  Recovery::Untrusted},
    ConfinedCase {"CheckedReplaceThroughTheLink",
                  "brivane-update-journal 2\npatch p\nphase commit\n"
                  "file replace lnk/victim.txt lnk/.brivane-staged-000001 lnk/.brivane-old-000001 8 "
                  "157fc55121ab2c59852c35d78aca98d840047e5d9668c423e4d3b146e1577901\nend\n",
                  Recovery::Untrusted},
    ConfinedCase {"StagingThroughTheLink",
                  "brivane-update-journal 2\npatch p\nphase staging\nfolder lnk/sub/new\n"
                  "file new lnk/sub/new/x lnk/sub/new/.brivane-staged-000002 -\nend\n",
                  Recovery::Untrusted},
    ConfinedCase {"DotDot",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file new ../outside/victim.txt ../outside/.brivane-staged-000009 -\nend\n",
                  Recovery::Unreadable},
    ConfinedCase {"Absolute",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file new $OUT/victim.txt $OUT/.brivane-staged-000009 -\nend\n",
                  Recovery::Unreadable},
    ConfinedCase {"RawNulInAName",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file new lnk$NUL/victim.txt lnk$NUL/.brivane-staged-000009 -\nend\n",
                  Recovery::Unreadable},
    ConfinedCase {"EscapedNulInAName",
                  "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000000 -\n"
                  "file new lnk%00/victim.txt lnk%00/.brivane-staged-000009 -\nend\n",
                  Recovery::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatchJournalConfinement, LinkInsideTheProgramFolderIsFollowed)
{
    // A folder reached through a link that stays inside is the folder's own.
    TempFolder folder;
    folder.write("real/a.txt", "new");
    folder.write("real/.brivane-old-000001", "old");
    fs::create_directory_symlink(folder.path() / "real", folder.path() / "alias");
    PatchJournal journal;
    journal.patch = "p";
    PatchJournal::File file {true, "alias/a.txt", "alias/.brivane-staged-000001", "alias/.brivane-old-000001"};
    file.checked = true;
    file.size = 3;
    file.digest = Sha256::of("new");
    journal.files.push_back(file);
    ASSERT_TRUE(writeJournal(folder.path().string(), journal));
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::RolledForward);
    EXPECT_FALSE(fs::exists(folder.path() / "real/.brivane-old-000001"));
    EXPECT_EQ(readAll(folder.path() / "real/a.txt"), "new");
}

// Journals that are not followed -----------------------------------------------

struct KeptCase {
    const char* name;
    std::function<void(TempFolder& folder, const std::string& journal)> plant;
    Recovery recovery;
    bool needsRoot = false;
};

class JournalKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(JournalKept, SameAnswerAtEveryStartAndAMessageTheUserSees)
{
    const KeptCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempFolder folder;
    TempFolder elsewhere;
    folder.write("a.txt", "A");
    folder.write(".brivane-staged-000001", "a");
    c.plant(folder, "brivane-update-journal 1\npatch p\nfile new a.txt .brivane-staged-000001 -\nend\n");
    const auto before = treeSnapshot(folder.path());

    for (int start = 0; start < 2; ++start) {
        LogCapture log;
        std::string why;
        UpdateFolderLock lock(folder.path().string());
        EXPECT_EQ(recoverUpdateJournal(folder.path().string(), lock, &why), c.recovery);
        EXPECT_FALSE(why.empty());
        EXPECT_NE(log.text().find(why), std::string::npos) << "the log says what is wrong: " << log.text();
        EXPECT_EQ(treeSnapshot(folder.path()), before) << "kept for inspection, nothing settled";
    }
    const int code = c.recovery == Recovery::Untrusted ? Result::JournalUntrusted : Result::JournalUnreadable;
    const QString message = resultMessage(code, QString::fromStdString(folder.path().string()));
    EXPECT_TRUE(message.contains(QString::fromStdString((folder.path() / kJournalName).string()))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalKept, ::testing::Values(
    KeptCase {"Empty", [](TempFolder& f, const std::string&) { f.write(kJournalName, ""); }, Recovery::Unreadable},
    KeptCase {"NoEndLine",
              [](TempFolder& f, const std::string& j) { f.write(kJournalName, j.substr(0, j.size() - 4)); },
              Recovery::Unreadable},
    KeptCase {"OverItsCap",
              [](TempFolder& f, const std::string& j) {
                  const fs::path path = f.write(kJournalName, j);
                  fs::resize_file(path, kMaxJournalSize + 1);
              },
              Recovery::Unreadable},
    KeptCase {"NotAJournal", [](TempFolder& f, const std::string&) { f.write(kJournalName, "hello\n"); },
              Recovery::Unreadable},
    KeptCase {"WritableByOthers",
              [](TempFolder& f, const std::string& j) { ::chmod(f.write(kJournalName, j).c_str(), 0666); },
              Recovery::Untrusted},
    KeptCase {"WritableByTheGroup",
              [](TempFolder& f, const std::string& j) { ::chmod(f.write(kJournalName, j).c_str(), 0620); },
              Recovery::Untrusted},
    KeptCase {"AnotherUsersJournal",
              [](TempFolder& f, const std::string& j) {
                  const fs::path path = f.write(kJournalName, j);
                  ::chmod(path.c_str(), 0600);
                  ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
              },
              Recovery::Untrusted, true},
    KeptCase {"ALinkToAJournal",
              [](TempFolder& f, const std::string& j) {
                  const fs::path real = f.write("elsewhere.journal", j);
                  ::chmod(real.c_str(), 0600);
                  fs::create_symlink(real, f.path() / kJournalName);
              },
              Recovery::Untrusted}),
    [](const auto& info) { return std::string(info.param.name); });

// Folders that cannot be synced ------------------------------------------------

// A program folder at 3.0.2 and, in its download folder, the signed patch
// "p.bin" to 3.0.3: the version file, "bin/program" modified, `added` added.
// `state` is set to apply it there.
void waitingPatch(const TempFolder& folder, const std::map<std::string, std::string>& added, UpdaterState& state)
{
    folder.write("config/version.cfg", "[Main]\nVersion=3.0.2\n");
    folder.write("bin/program", "0123456789");
    PatchMaker::PatchBuilder builder(packVersion("3.0.2"), packVersion("3.0.3"),
                                     PatchMaker::folderReader(folder.path().string()));
    builder.addFile("config/version.cfg", "[Main]\nVersion=3.0.3\n");
    builder.modifyFile("bin/program", 10, {{0, "AB"}});
    for (const auto& [name, content] : added)
        builder.addFile(name, content);
    const std::string bytes = PatchMaker::buildPatchFile(PatchMaker::Compression::Bzip2, builder);
    folder.write("download/p.bin", bytes);
    folder.write("download/p.bin.sig", PatchMaker::signBytes(bytes, PatchTestKeys::maker().privatePem));
    state.recordRoot = folder.path().string();
    state.downloadFolder = (folder.path() / "download").string();
}

struct SyncCase {
    const char* name;
    int error;    // what every folder sync answers
    bool applied; // a file system that cannot sync folders: best effort
};

class FolderSyncRefused : public ::testing::TestWithParam<SyncCase> {
protected:
    ~FolderSyncRefused() override { setFolderSyncForTests({}); }
};

TEST_P(FolderSyncRefused, PatchAppliedOnlyWhenTheFileSystemCannotSyncFolders)
{
    TempFolder folder;
    UpdaterState state;
    waitingPatch(folder, {{"plugins/new.txt", "new"}}, state);
    auto before = treeSnapshot(folder.path());

    const int error = GetParam().error;
    int syncs = 0;
    setFolderSyncForTests([error, &syncs](int) {
        ++syncs;
        errno = error;
        return -1;
    });
    LogCapture log;
    EXPECT_EQ(applyPatchFile("p.bin", packVersion("3.0.3"), packVersion("3.0.2"), nullptr,
                             PatchTestKeys::maker().publicBase64, state),
              GetParam().applied);
    EXPECT_GT(syncs, 0);
    if (GetParam().applied) {
        EXPECT_EQ(readLocalVersion((folder.path() / "config/version.cfg").string()), packVersion("3.0.3"));
        EXPECT_EQ(readAll(folder.path() / "bin/program"), "AB23456789");
        EXPECT_EQ(readAll(folder.path() / "plugins/new.txt"), "new");
        const std::string text = log.text();
        const std::string said = "cannot sync folders";
        EXPECT_NE(text.find(said), std::string::npos) << text;
        EXPECT_EQ(text.find(said), text.rfind(said)) << "said once";
    } else {
        EXPECT_EQ(treeSnapshot(folder.path()), before) << "a failing sync stops the patch before it changes anything";
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".brivane-", 0), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(folder.path() / kJournalName));
}

// A power cut right after the journal names a staged file placed must not
// lose that file's name: every folder holding one is synced before.
TEST(FolderSync, FoldersOfStagedFilesSyncedBeforeTheCommitJournal)
{
    TempFolder folder;
    UpdaterState state;
    waitingPatch(folder, {{"plugins/deeper/new.txt", "new"}, {"top.txt", "top"}}, state);

    // Each folder synced once every staged file is written, while the
    // journal on disk is still the staging one.
    const std::string root = fs::canonical(folder.path()).string();
    std::set<std::string> syncedWhileStaging;
    auto stagedFiles = [&] {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            count += entry.path().filename().string().rfind(kStagedPrefix, 0) == 0 ? 1 : 0;
        return count;
    };
    setFolderSyncForTests([&](int fd) {
        const std::string journal = readAll(folder.path() / kJournalName);
        if (journal.find("phase staging") != std::string::npos && stagedFiles() == 4) {
            char buffer[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof(buffer));
            if (n > 0)
                syncedWhileStaging.insert(fs::path(std::string(buffer, n)).lexically_relative(root).string());
        }
        return ::fsync(fd);
    });
    const bool applied = applyPatchFile("p.bin", packVersion("3.0.3"), packVersion("3.0.2"), nullptr,
                                        PatchTestKeys::maker().publicBase64, state);
    setFolderSyncForTests({});
    ASSERT_TRUE(applied);
    for (const char* holding : {"config", "bin", "plugins/deeper", "plugins", "."})
        EXPECT_EQ(syncedWhileStaging.count(holding), 1u) << holding;
}

INSTANTIATE_TEST_SUITE_P(Answers, FolderSyncRefused, ::testing::Values(
    SyncCase {"Einval", EINVAL, true},
    SyncCase {"Enotsup", ENOTSUP, true},
    SyncCase {"Eio", EIO, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
