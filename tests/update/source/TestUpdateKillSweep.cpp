// Update killed at the system calls that change the program folder: at each
// such point a run is killed (SIGKILL, nothing cleaned up), the folder is
// settled (by the program's start, or by the next run of Update itself), and
// the update is finished. Whatever the point, the folder then holds exactly
// the new version's files: no ".brivane-*" file or folder anywhere, no
// journal, and nothing in "download" but the update check's own notes and
// the user's own file.
// Points are named by what the call does (KillPoint::kind), so that a row
// finds its point whichever system call the C library makes for it.
//
// The table names representative points (every kind of call on every kind
// of file, both journal writes, the first and last of each run of renames);
// BRIVANE_FULL_KILL_SWEEP=1 in the environment walks every point instead.
#include "LoopbackHttpServer.h"
#include "PatchBuilder.h"
#include "PatchJournal.h"
#include "PatchTestKeys.h"
#include "ResultCode.h"
#include "SyscallKiller.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "UpdateSigner.h"
#include "UpdateWorker.h"
#include "VersionFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

using namespace Updater;
using PatchMaker::PatchBuilder;
using Reply = LoopbackHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

enum class Settle {
    ProgramStarts, // the main program settles the journal at its start, then Update runs
    UpdateRuns,    // Update runs at once and settles the journal itself
};

// A kill point by what it does: the kind of call (KillPoint::kind, the same
// whichever system call the C library makes), the file (masked as KillPoint
// gives it) and which of the points of that kind and file it is.
struct KillRow {
    const char* name;
    const char* kind;
    const char* path;
    int occurrence;
    Settle settle;
};

const std::string kProgram = "0123456789ABCDEF";
const std::string kNewData(60000, 'd'); // several writes, yet a small patch
const char* const kNotes = "download/vovevizavi3.0.3.txt";
const char* const kUsersFile = "download/mine.txt";

class KillSweep : public ::testing::Test {
protected:
    std::string versionFile(const std::string& version) const
    {
        return "[Main]\nVersion=" + version + "\nUpdateURL=" + server.url("/patchlist.cfg") + "\n";
    }

    // The installed 3.0.2, and 3.0.3 on the server: the version file and
    // "lib/data.bin" replaced, the program modified, a file added two new
    // folders down. The update check left its notes in "download", and the
    // user keeps a file there.
    void prepare(const TempFolder& folder)
    {
        folder.write("config/version.cfg", versionFile("3.0.2"));
        folder.write("HDR Brivane", kProgram);
        folder.write("lib/data.bin", "old data");
        folder.write(kNotes, "notes of 3.0.3");
        folder.write(kUsersFile, "the user's own");
        if (published)
            return;
        PatchBuilder patch(packVersion("3.0.2"), packVersion("3.0.3"), PatchMaker::folderReader(folder.path().string()));
        patch.addFile("config/version.cfg", versionFile("3.0.3"));
        patch.modifyFile("HDR Brivane", 16, {{4, "NEW!"}});
        patch.addFile("lib/data.bin", kNewData);
        patch.addFile("plugins/filters/new.txt", "new");
        const std::string bytes = PatchMaker::buildPatchFile(PatchMaker::Compression::Bzip2, patch);
        server.setReply("/p303.bin", Reply::ok(bytes));
        server.setReply("/p303.bin.sig", Reply::ok(PatchMaker::signBytes(bytes, PatchTestKeys::maker().privatePem)));
        server.setReply("/patchlist.cfg", Reply::ok("3.0.3 " + server.url("/p303.bin") + " - ... ...\n"));
        published = true;
    }

    int runUpdate(const TempFolder& folder)
    {
        UpdaterState state;
        UpdateWorkerSettings settings;
        settings.programFolder = folder.path().string();
        settings.publicKey = PatchTestKeys::maker().publicBase64;
        return updateWorker(StatusCallback(), settings, state);
    }

    // Every kill point of an update that is not killed, once per process.
    const std::vector<KillPoint>& allPoints()
    {
        static std::vector<KillPoint> points;
        if (points.empty()) {
            TempFolder folder;
            prepare(folder);
            const SyscallKiller::Outcome outcome
                = SyscallKiller(folder.path().string()).run([&] { runUpdate(folder); }, 0);
            if (!outcome.traced)
                return points;
            EXPECT_EQ(outcome.exitStatus, 0);
            points = outcome.points;
        }
        return points;
    }

    // The new version, exactly: names and contents (modes aside).
    std::map<std::string, std::string> expectedTree() const
    {
        return {
            {"HDR Brivane", "file 0123NEW!89ABCDEF"},
            {"config", "folder"},
            {"config/version.cfg", "file " + versionFile("3.0.3")},
            {"download", "folder"},
            {kNotes, "file notes of 3.0.3"},
            {kUsersFile, "file the user's own"},
            {"lib", "folder"},
            {"lib/data.bin", "file " + kNewData},
            {"plugins", "folder"},
            {"plugins/filters", "folder"},
            {"plugins/filters/new.txt", "file new"},
        };
    }

    static std::map<std::string, std::string> tree(const TempFolder& folder)
    {
        std::map<std::string, std::string> names;
        for (const auto& [name, entry] : treeSnapshot(folder.path()))
            names[name] = entry.substr(entry.find(' ') + 1);
        return names;
    }

    // Kills an update at point `index` (from 1), settles, finishes, and
    // checks the folder. Empty when every step went as it must; else what
    // went wrong.
    std::string killSettleFinish(std::size_t index, Settle settle)
    {
        TempFolder folder;
        prepare(folder);
        const SyscallKiller::Outcome killed
            = SyscallKiller(folder.path().string()).run([&] { runUpdate(folder); }, index);
        if (!killed.killed)
            return "the run was not killed at point " + std::to_string(index);

        if (settle == Settle::ProgramStarts) {
            const Recovery recovery = finishInterruptedUpdate(folder.path().string());
            if (recovery != Recovery::NoJournal && recovery != Recovery::RolledBack && recovery != Recovery::RolledForward)
                return "the program's start could not settle the journal (" + std::to_string(static_cast<int>(recovery))
                    + ")";
        }
        // The first run settles what is left and finishes the update (or
        // finds it finished); the next finds nothing to do.
        const int first = runUpdate(folder);
        if (first != Result::Success && first != Result::UpToDate)
            return "the update did not finish: result " + std::to_string(first);
        const int second = runUpdate(folder);
        if (second != Result::UpToDate)
            return "a further run is not up to date: result " + std::to_string(second);

        const auto now = tree(folder);
        if (now != expectedTree()) {
            std::string difference;
            for (const auto& [name, entry] : now) {
                if (expectedTree().count(name) == 0)
                    difference += " extra " + name + ";";
                else if (expectedTree().at(name) != entry)
                    difference += " changed " + name + ";";
            }
            for (const auto& [name, entry] : expectedTree()) {
                if (now.count(name) == 0)
                    difference += " missing " + name + ";";
            }
            return "not the new version:" + difference;
        }
        return std::string();
    }

    LoopbackHttpServer server;
    bool published = false;
};

class KillSweepAt : public KillSweep, public ::testing::WithParamInterface<KillRow> {};

TEST_P(KillSweepAt, KillSettleFinishLeavesTheNewVersionExactly)
{
    const KillRow& row = GetParam();
    const std::vector<KillPoint>& points = allPoints();
    if (points.empty())
        GTEST_SKIP() << "this system does not let a process trace its child";
    std::size_t index = 0;
    int seen = 0;
    for (std::size_t i = 0; i < points.size() && index == 0; ++i) {
        if (points[i].kind == row.kind && points[i].path == row.path && ++seen == row.occurrence)
            index = i + 1;
    }
    ASSERT_NE(index, 0u) << "no point " << row.kind << " " << row.path << " #" << row.occurrence;
    EXPECT_EQ(killSettleFinish(index, row.settle), "") << "killed at point " << index << ": "
                                                        << points[index - 1].text();
}

constexpr Settle kStart = Settle::ProgramStarts;
constexpr Settle kUpdate = Settle::UpdateRuns;

INSTANTIATE_TEST_SUITE_P(Points, KillSweepAt, ::testing::Values(
    // Downloading: the part file, the list of the run's download names, the
    // patch and its signature kept under their names.
    KillRow {"PartFileCreated", "open", "download/.part-*", 1, kStart},
    KillRow {"PartFileWritten", "write", "download/.part-*", 1, kUpdate},
    KillRow {"DownloadListWritten", "write", "download/.part-*", 2, kStart},
    KillRow {"DownloadListSynced", "sync", "download/.part-*", 1, kUpdate},
    KillRow {"DownloadListInPlace", "rename", "download/.part-*", 1, kStart},
    KillRow {"PatchKept", "rename", "download/.part-*", 2, kStart},
    KillRow {"PatchKeptThenUpdate", "rename", "download/.part-*", 2, kUpdate},
    KillRow {"SignatureWritten", "write", "download/.part-*", 3, kUpdate},
    KillRow {"SignatureKept", "rename", "download/.part-*", 3, kStart},
    // Staging: the journal that names it, the new folders, the staged files.
    KillRow {"StagingJournalCreated", "open", "update.journal.tmp", 1, kStart},
    KillRow {"StagingJournalSynced", "sync", "update.journal.tmp", 1, kUpdate},
    KillRow {"StagingJournalInPlace", "rename", "update.journal.tmp", 1, kStart},
    KillRow {"FirstNewFolder", "mkdir", "plugins", 1, kStart},
    KillRow {"SecondNewFolder", "mkdir", "plugins/filters", 1, kUpdate},
    KillRow {"StagedFileCreated", "open", "lib/.brivane-staged-*", 1, kStart},
    KillRow {"StagedCopyOfTheFileToModify", "write", ".brivane-staged-*", 1, kUpdate},
    KillRow {"StagedFileEmptied", "truncate", "lib/.brivane-staged-*", 1, kStart},
    KillRow {"StagedFileWritten", "write", "lib/.brivane-staged-*", 1, kUpdate},
    KillRow {"ModifiedFileCut", "truncate", ".brivane-staged-*", 1, kStart},
    KillRow {"StagedFileModeSet", "chmod", "plugins/filters/.brivane-staged-*", 1, kUpdate},
    KillRow {"StagedFileSynced", "sync", "config/.brivane-staged-*", 1, kStart},
    KillRow {"StagedFolderSynced", "sync", "lib", 1, kUpdate},
    // Commit: the journal with the staged files' digests, backups, renames.
    KillRow {"CommitJournalCreated", "open", "update.journal.tmp", 2, kUpdate},
    KillRow {"CommitJournalInPlace", "rename", "update.journal.tmp", 2, kStart},
    KillRow {"FirstBackup", "link", "config/.brivane-old-*", 1, kStart},
    KillRow {"FirstRename", "rename", "config/.brivane-staged-*", 1, kUpdate},
    KillRow {"ProgramRename", "rename", ".brivane-staged-*", 1, kStart},
    KillRow {"LastRename", "rename", "plugins/filters/.brivane-staged-*", 1, kUpdate},
    KillRow {"LastRenameThenStart", "rename", "plugins/filters/.brivane-staged-*", 1, kStart},
    // Settling forward and the run's clean-up.
    KillRow {"NewFoldersSynced", "sync", "plugins/filters", 1, kStart},
    KillRow {"FirstBackupRemoved", "unlink", "config/.brivane-old-*", 1, kStart},
    KillRow {"LastStagedNameRemoved", "unlink", "plugins/filters/.brivane-staged-*", 1, kUpdate},
    KillRow {"JournalRemoved", "unlink", "update.journal", 1, kUpdate},
    KillRow {"PatchRemoved", "unlink", "download/p303.bin", 1, kStart},
    KillRow {"SignatureRemoved", "unlink", "download/p303.bin.sig", 1, kUpdate},
    KillRow {"DownloadListRemoved", "unlink", "download/.update-downloads", 1, kStart}),
    [](const auto& info) { return std::string(info.param.name); });

// Every point, each settled both ways; by hand (it takes minutes).
TEST_F(KillSweep, EveryPoint)
{
    if (std::getenv("BRIVANE_FULL_KILL_SWEEP") == nullptr)
        GTEST_SKIP() << "BRIVANE_FULL_KILL_SWEEP=1 walks every point";
    const std::vector<KillPoint>& points = allPoints();
    if (points.empty())
        GTEST_SKIP() << "this system does not let a process trace its child";
    std::map<std::string, int> calls;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ++calls[points[i].kind];
        for (Settle settle : {kStart, kUpdate}) {
            EXPECT_EQ(killSettleFinish(i + 1, settle), "")
                << "point " << i + 1 << ": " << points[i].text() << (settle == kStart ? ", program starts" : ", Update runs");
        }
    }
    std::string summary;
    for (const auto& [call, count] : calls)
        summary += " " + call + " " + std::to_string(count);
    RecordProperty("points", static_cast<int>(points.size()));
    std::printf("%zu kill points, %zu runs:%s\n", points.size(), 2 * points.size(), summary.c_str());
}

// What the sweep walks, for a reader of the test log.
TEST_F(KillSweep, PointsListed)
{
    const std::vector<KillPoint>& points = allPoints();
    if (points.empty())
        GTEST_SKIP() << "this system does not let a process trace its child";
    for (std::size_t i = 0; i < points.size(); ++i)
        std::printf("%3zu %s\n", i + 1, points[i].text().c_str());
    EXPECT_GT(points.size(), 20u);
}

} // namespace
