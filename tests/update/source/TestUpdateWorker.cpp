// The worker alone, with a recording status callback, against the loopback
// server: the order of its reports, the chain of bound patches, the caps of
// one run, crashes in the middle of a patch, and the ends a whole run
// through the windows does not show.
#include "PatchTestKeys.h"
#include "LoopbackHttpServer.h"
#include "PatchBuilder.h"
#include "PatchJournal.h"
#include "ResultCode.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "UpdateSigner.h"
#include "UpdateWorker.h"
#include "VersionFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace Updater;
using PatchMaker::Compression;
using PatchMaker::PatchBuilder;
using Reply = LoopbackHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

// Bytes that do not compress (a fixed linear congruential sequence).
std::string noise(std::size_t size, std::uint32_t seed)
{
    // The same size and seed give the same bytes on each call, so a test can build the text once
    // for the patch and compare the installed file with it later.
    std::string bytes(size, '\0');
    std::uint32_t x = seed;
    for (char& c : bytes) {
        // Unsigned 32 bit arithmetic wraps modulo 2^32, which is the modulus the sequence relies
        // on. The top byte is taken because the low bits of such a sequence repeat after short
        // periods, and a compressor could use that.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Every byte the files under `folder` hold.
std::uint64_t bytesUnder(const fs::path& folder)
{
    // A folder that is missing, or is in fact a plain file, sets the error on construction, so the
    // loop does not start and the answer is 0. The error code overloads matter because this is
    // called while the worker adds and removes files: an entry that vanishes must not throw out of
    // the status callback.
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            total += it->file_size(error);
    }
    return total;
}

// Shared ground of the tests: a program folder at version 3.0.2 in a temporary place, and a server
// that plays the update site. A test publishes patches and a patch list, calls run(), and then
// looks at three records of it: the status words, the files in the folder and the requests the
// server saw.
class WorkerTest : public ::testing::Test {
protected:
    WorkerTest()
    {
        // The version file needs the address of the server, which is known here because the
        // members are built before this body runs. The program file has 16 bytes, and the tests
        // that modify it count on that content as the base of their patch.
        folder.write("config/version.cfg", versionFile("3.0.2"));
        folder.write("HDR Brivane", "0123456789ABCDEF");
        settings.programFolder = folder.path().string();
        // Matches the private key that publish() signs with by default, so a published patch is
        // accepted unless a test picks another key or changes the reply.
        settings.publicKey = PatchTestKeys::maker().publicBase64;
    }

    std::string versionFile(const std::string& version) const
    {
        // The update address is part of the file, so a patch that replaces the version file has to
        // carry it along; that is why patches get their new version file from here too.
        return "[Main]\nVersion=" + version + "\nUpdateURL=" + server.url("/patchlist.cfg") + "\n";
    }

    // A patch from `from` to `to` that writes the version file; modify
    // records read the files as the folder holds them now.
    PatchBuilder patch(const std::string& from, const std::string& to)
    {
        // The builder is bound to the pair of versions, so a patch meant as the second of a chain
        // must be given the first one's target as its start. Building it early is fine as long as
        // no earlier patch of the chain changes a file it modifies.
        PatchBuilder builder(packVersion(from), packVersion(to), PatchMaker::folderReader(folder.path().string()));
        builder.addFile("config/version.cfg", versionFile(to));
        return builder;
    }

    void publish(const std::string& path, const std::string& bytes,
                 const std::string& key = PatchTestKeys::maker().privatePem)
    {
        // A later setReply for the same path replaces this one. Tests use that to spoil just one
        // half, the patch or its signature, after publishing a good pair.
        server.setReply(path, Reply::ok(bytes));
        server.setReply(path + ".sig", Reply::ok(PatchMaker::signBytes(bytes, key)));
    }

    static std::string patchFile(const PatchBuilder& builder)
    {
        // FiftyPatches does not use this helper, because it builds its patches with the other
        // compression.
        return PatchMaker::buildPatchFile(Compression::Bzip2, builder);
    }

    std::string entry(const std::string& version, const std::string& path) const
    {
        // One line of the patch list: the version the patch leads to, its address, then filler for
        // the remaining fields. Lists are made by joining such lines, hence the line feed at the
        // end.
        return version + " " + server.url(path) + " - ... ...\n";
    }

    int run()
    {
        // Status words are added to those of earlier runs in the same test, not started afresh.
        // The worker's own return value is handed back, so a test can hold it against the code
        // found in the reported words.
        return updateWorker(
            [this](UpdateStatusWord w) {
                words.push_back(w);
                // While the worker runs: what the download folder holds.
                const std::uint64_t held = bytesUnder(folder.path() / "download");
                // The folder is measured only when the worker reports something, so this is the
                // largest amount seen at a report and not a continuous peak. A value of 0
                // therefore means that no report found any bytes there.
                mostDownloaded = held > mostDownloaded ? held : mostDownloaded;
            },
            settings, state);
    }

    // The steps (low byte) in order, without the progress words.
    std::vector<int> steps() const
    {
        // A word carries the step in bits 0 to 7, a percentage in bits 8 to 15 and a result code
        // in bits 16 to 23. Words with either of the upper two set are skipped: 0x3203 holds 50
        // percent and is left out, 0x000003 gives step 3.
        std::vector<int> s;
        for (UpdateStatusWord w : words) {
            if ((w & 0xFFFF00u) == 0)
                s.push_back(static_cast<int>(w));
        }
        return s;
    }

    std::vector<int> results() const
    {
        // Takes the words with a result code in bits 16 to 23 and shifts the lower parts away, so
        // 0x070003 would give 7. An empty list means no code was reported, which is how a
        // successful run looks.
        std::vector<int> r;
        for (UpdateStatusWord w : words) {
            if (w & 0xFF0000u)
                r.push_back(static_cast<int>(w >> 16));
        }
        return r;
    }

    int requestsFor(const std::string& path) const
    {
        int n = 0;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. The space after the path is needed: without it a request for /p1.bin.sig would
        // count as one for /p1.bin.
        for (const std::string& r : server.requests())
            n += r.rfind("GET " + path + " ", 0) == 0 ? 1 : 0;
        return n;
    }

    // The program folder without the download folder.
    std::map<std::string, std::string> programFiles() const
    {
        auto tree = treeSnapshot(folder.path());
        // Goes by the start of the relative path, which drops the folder itself, a link of that
        // name and the files below it. erase() returns the next element, so the iterator stays
        // valid while entries are removed.
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.rfind("download", 0) == 0 ? tree.erase(it) : std::next(it);
        return tree;
    }

    bool downloadsGone() const
    {
        // Either outcome counts, since a run may fail before it makes the folder. The existence
        // check comes first because is_empty throws on a path that is not there.
        return !fs::exists(folder.path() / "download") || fs::is_empty(folder.path() / "download");
    }

    // Read from the disk each time, so it tells what a later start would find and not what the
    // worker believes. The result is in packed form and is compared with packVersion().
    std::uint32_t installed() const { return readLocalVersion((folder.path() / "config/version.cfg").string()); }

    TempFolder folder;
    LoopbackHttpServer server;
    // Handed to the worker by run() and kept afterwards, so tests can read what the run left in
    // it, such as the mark that more patches wait.
    UpdaterState state;
    UpdateWorkerSettings settings;
    std::vector<UpdateStatusWord> words;
    std::uint64_t mostDownloaded = 0;
};

TEST_F(WorkerTest, ReportsOfACompleteRun)
{
    // The first patch takes many receives and reports its progress.
    const std::string big = noise(60000, 12345);
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/big.bin", big);
    publish("/p1.bin", patchFile(one));
    // Built before the first patch is applied, yet its base is right: the first patch does not
    // touch the program file, so the folder already holds the bytes that version 3.0.3 will have.
    // The edit replaces the byte at offset 0 and keeps the length of 16.
    PatchBuilder two(packVersion("3.0.3"), packVersion("3.0.4"), PatchMaker::folderReader(folder.path().string()));
    two.addFile("config/version.cfg", versionFile("3.0.4"));
    two.modifyFile("HDR Brivane", 16, {{0, "X"}});
    publish("/p2.bin", patchFile(two));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin") + entry("3.0.4", "/p2.bin")));

    EXPECT_EQ(run(), Result::Success);
    // The comparison is exact, so a missing, extra or swapped report fails. With two patches the
    // group 5 to 8 appears twice, and 9 and 10 come once, at the very end.
    EXPECT_EQ(steps(), (std::vector<int> {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(results().empty()) << "success is step 10 alone";
    EXPECT_EQ(readAll(folder.path() / "HDR Brivane"), "X123456789ABCDEF");
    EXPECT_EQ(installed(), packVersion("3.0.4"));
    EXPECT_EQ(state.remainingDownloads, 0);
    // Progress words: each at least 2 above the last, within 2..100.
    int last = 0;
    int reports = 0;
    for (UpdateStatusWord w : words) {
        if ((w & 0xFF0000u) == 0 && (w & 0xFF00u) != 0) {
            const int percent = static_cast<int>(w >> 8);
            EXPECT_GE(percent, 2);
            EXPECT_LE(percent, 100);
            // A percentage that is not above the last one is taken as the start of another count,
            // since the next download begins low again. So 98, 100, 4 passes, while 4, 5 fails for
            // a step of only 1.
            if (percent > last) {
                EXPECT_GE(percent - last, 2);
            }
            last = percent;
            ++reports;
        }
    }
    EXPECT_GE(reports, 5);
    EXPECT_EQ(readAll(folder.path() / "lib/big.bin"), big);
    // Signatures first, each before its patch.
    const auto requests = server.requests();
    // One request for the list and two for each of the two patches, 1 + 2 * 2 = 5. It is an ASSERT
    // because the lines below index into the vector.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].rfind("GET /p1.bin.sig ", 0), 0u);
    EXPECT_EQ(requests[2].rfind("GET /p1.bin ", 0), 0u);
    EXPECT_EQ(requests[3].rfind("GET /p2.bin.sig ", 0), 0u);
    EXPECT_TRUE(downloadsGone()) << "a completed run deletes its downloads";
    EXPECT_FALSE(fs::exists(folder.path() / kJournalName));
}

TEST_F(WorkerTest, TwoPatchesOfOneFileNameFailTheEarlierVersion)
{
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    PatchBuilder two = patch("3.0.3", "3.0.4");
    two.addFile("lib/two.txt", "2");
    // The addresses differ but end in the same name, and the download folder stores a patch under
    // that last part. Each patch by itself is properly signed and bound.
    publish("/a/p.bin", patchFile(one));
    publish("/b/p.bin", patchFile(two));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/a/p.bin") + entry("3.0.4", "/b/p.bin")));
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_EQ(results(), std::vector<int> {Result::PatchFailed});
    // Either patch would have added a file in lib, so its absence shows that neither was applied,
    // not even the first.
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
    EXPECT_TRUE(downloadsGone());
}

TEST_F(WorkerTest, LongerBodyThanAnnouncedIsRefusedAndNothingIsKept)
{
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    const std::string bytes = patchFile(one);
    publish("/p1.bin", bytes);
    // The signature published above still fits the announced part of this body. A receiver that
    // simply stopped at the announced length would end up with a valid patch and succeed, so the
    // expected mismatch shows that the 5 surplus bytes are noticed.
    Reply longer = Reply::ok(bytes + "extra");
    longer.length = Reply::Length::Given;
    longer.givenLength = bytes.size();
    server.setReply("/p1.bin", longer);
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::LengthMismatch);
    EXPECT_TRUE(downloadsGone());
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
}

TEST_F(WorkerTest, DownloadFolderThatCannotHoldFiles)
{
    // A plain file occupies the name, so no folder can be made there and no download can be stored
    // under it.
    folder.write("download", "a file where the folder should be");
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    publish("/p1.bin", patchFile(one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::LocalFileFailed);
    // The run gets as far as step 3 and no further. The failure itself is a word with a result
    // code, which steps() leaves out.
    EXPECT_EQ(steps(), (std::vector<int> {0, 1, 2, 3}));
}

TEST_F(WorkerTest, PatchListNeverReachable)
{
    const std::uint16_t port = server.port();
    // The address names a path for which the server was given no reply. The worker reaches the
    // server but gets no good status, and that is why the result is about the status and not the
    // connection.
    folder.write("config/version.cfg",
                 "[Main]\nVersion=3.0.2\nUpdateURL=http://127.0.0.1:" + std::to_string(port) + "/missing.cfg\n");
    EXPECT_EQ(run(), Result::StatusNotOk);
    // Four is the total, the first request included. The list is the only thing asked for, so a
    // request for anything else would show up here as well.
    EXPECT_EQ(server.requests().size(), 4u) << "four tries";
    EXPECT_EQ(steps(), (std::vector<int> {0, 1}));
}

TEST_F(WorkerTest, BuildWithoutKeyFetchesNoPatch)
{
    // The patch and signature published below are good ones, which leaves the lacking key as the
    // only ground for the refusal.
    settings.publicKey.clear();
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    publish("/p1.bin", patchFile(one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
    EXPECT_EQ(requestsFor("/p1.bin"), 0);
}

TEST_F(WorkerTest, StaleSignatureFromAnEarlierRunIsNotUsed)
{
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    const std::string bytes = patchFile(one);
    publish("/p1.bin", bytes);
    server.setReply("/p1.bin.sig", Reply::withStatus("404 Not Found"));
    // This is the true signature of the very patch on offer. If the worker fell back on the file
    // when the server answers 404, the run would succeed, so the failure proves that the signature
    // must come from the server in this run.
    folder.write("download/p1.bin.sig", PatchMaker::signBytes(bytes, PatchTestKeys::maker().privatePem));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
    EXPECT_EQ(requestsFor("/p1.bin"), 0) << "no signature, no download";
}

// The download folder: files of the updater's own names go, others stay ------

// What the user or another program keeps in the download folder, and the
// update check's notes: none of it is the updater's, and every run leaves
// it as it is. `outside` holds what the link leads to.
std::map<std::string, std::string> othersDownloads(const TempFolder& folder, const TempFolder& outside)
{
    // Several names come close to the updater's own on purpose: p302.bin looks like a patch, and
    // .p303.bin.sig.part has the word part at the wrong end. The snapshot returned is what the
    // tests expect after a run, so files that should disappear must be written after this call.
    outside.write("kept.txt", "not the updater's");
    folder.write("download/mine.txt", "the user's own file");
    folder.write("download/p302.bin", "a file of a name no run recorded");
    folder.write("download/.p303.bin.sig.part", "not a name the updater writes");
    folder.write("download/mine/kept.txt", "a folder of the user's");
    fs::create_symlink(outside.path() / "kept.txt", folder.path() / "download/photo.lnk");
    folder.write("download/vovevizavi3.0.3.txt", "notes of the update check");
    folder.write("download/vovevizavi3.0.3.jpg", "its picture");
    return treeSnapshot(folder.path() / "download");
}

TEST_F(WorkerTest, UpdateLeavesOthersFilesInTheDownloadFolder)
{
    // Must live until the end of the test, because the link in the download folder leads into it
    // and the last check reads the target.
    TempFolder outside;
    const auto others = othersDownloads(folder, outside);
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    publish("/p303.bin", patchFile(one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p303.bin")));
    EXPECT_EQ(run(), Result::Success);
    EXPECT_EQ(installed(), packVersion("3.0.3"));
    // The patch and its signature were stored in this same folder during the run, so equality with
    // the earlier snapshot covers both sides: the run's files are removed and the others are
    // unchanged.
    EXPECT_EQ(treeSnapshot(folder.path() / "download"), others) << "the run's own downloads gone, nothing else";
    EXPECT_EQ(readAll(outside.path() / "kept.txt"), "not the updater's");
}

TEST_F(WorkerTest, UpToDateRunLeavesOthersFilesInTheDownloadFolder)
{
    TempFolder outside;
    const auto others = othersDownloads(folder, outside);
    // The single entry is older than the installed 3.0.2, so there is nothing to apply. No reply
    // is set for its address since it is not expected to be asked for.
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.1", "/old.bin")));
    EXPECT_EQ(run(), Result::UpToDate);
    EXPECT_EQ(treeSnapshot(folder.path() / "download"), others);
}

// Files a killed run was writing: they go, a link without what it leads
// to; a folder of that name is no file of a run's and stays.
TEST_F(WorkerTest, PartFilesLeftGoLinksWithoutTheirTargets)
{
    TempFolder outside;
    // Written before the snapshot is taken and so part of what must remain, while the three
    // entries made after the snapshot must go. The name begins like that of a part file, and only
    // its being a folder sets it apart.
    folder.write("download/.part-folder/inside.txt", "a folder is no part file");
    const auto others = othersDownloads(folder, outside);
    folder.write("download/.part-AbCdEf", std::string(1000, 'x'));
    folder.write("download/.part-p303.bin.sig", "a signature being written");
    // Removing the link must not remove or empty the file behind it; the last line of the test
    // reads that file to make sure.
    fs::create_symlink(outside.path() / "kept.txt", folder.path() / "download/.part-XyZ123");
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.1", "/old.bin")));
    EXPECT_EQ(run(), Result::UpToDate);
    EXPECT_EQ(treeSnapshot(folder.path() / "download"), others);
    EXPECT_EQ(readAll(outside.path() / "kept.txt"), "not the updater's");
}

// The download folder must lie inside the program folder: one that leads
// out is never written, emptied or read, and the run says why.
struct LinkedDownloadCase {
    const char* name;
    // Makes "download" lead to `target` (a folder outside, or inside the
    // program folder for the rows where it stays inside).
    std::function<void(const TempFolder& folder, const fs::path& outside)> make;
    int code;
};

void PrintTo(const LinkedDownloadCase& c, std::ostream* out)
{
    *out << c.name;
}

class LinkedDownloadFolder : public WorkerTest, public ::testing::WithParamInterface<LinkedDownloadCase> {};

TEST_P(LinkedDownloadFolder, RefusedWhenItLeadsOut)
{
    const LinkedDownloadCase& c = GetParam();
    TempFolder outside;
    // Someone else's files of the very names the update downloads.
    outside.write("p303.bin", "someone else's p303.bin");
    // Present beforehand so that a run following the link would have something to replace or clean
    // up, and any such change would show in the snapshot.
    outside.write("p303.bin.sig", "someone else's signature");
    outside.write(".part-AbCdEf", "someone else's part");
    c.make(folder, outside.path());
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    publish("/p303.bin", patchFile(one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p303.bin")));
    // Both snapshots are taken after the link has been made, because some rows also create a cache
    // folder or link inside the program folder, which must not count as a change by the run.
    const auto outsideBefore = treeSnapshot(outside.path());
    const auto programBefore = programFiles();

    EXPECT_EQ(run(), c.code);
    EXPECT_EQ(treeSnapshot(outside.path()), outsideBefore) << "nothing outside written, replaced or deleted";
    if (c.code == Result::Success) {
        EXPECT_EQ(installed(), packVersion("3.0.3"));
        return;
    }
    EXPECT_EQ(results(), std::vector<int> {c.code});
    EXPECT_EQ(programFiles(), programBefore);
    EXPECT_EQ(requestsFor("/p303.bin"), 0);
    EXPECT_EQ(requestsFor("/p303.bin.sig"), 0);
}

// The rows differ in how the link leads away: directly, by a relative path, through a second link,
// to the parent, to a folder inside, or to a target that does not exist. In the last one, a run
// that created the folder through the link would make the entry "made" outside, and the snapshot
// would show it.
INSTANTIATE_TEST_SUITE_P(Links, LinkedDownloadFolder, ::testing::Values(
    LinkedDownloadCase {"LinkOut", [](const TempFolder& f, const fs::path& out) {
                            fs::create_directory_symlink(out, f.path() / "download");
                        }, Result::DownloadFolderOutside},
    LinkedDownloadCase {"RelativeLinkOut", [](const TempFolder& f, const fs::path& out) {
                            // The target is computed relative to the program folder because a
                            // relative link is resolved from the folder that holds the link.
                            fs::create_directory_symlink(fs::relative(out, f.path()), f.path() / "download");
                        }, Result::DownloadFolderOutside},
    LinkedDownloadCase {"LinkToALinkOut", [](const TempFolder& f, const fs::path& out) {
                            fs::create_directory_symlink(out, f.path() / "cache");
                            fs::create_directory_symlink("cache", f.path() / "download");
                        }, Result::DownloadFolderOutside},
    LinkedDownloadCase {"LinkToTheFolderAbove", [](const TempFolder& f, const fs::path&) {
                            fs::create_directory_symlink("..", f.path() / "download");
                        }, Result::DownloadFolderOutside},
    // The program never makes "download" a link: one inside the program
    // folder is taken as leading out too, since the files there are not the
    // run's to replace or remove.
    LinkedDownloadCase {"LinkInside", [](const TempFolder& f, const fs::path&) {
                            // The folder has to exist before the link so that the row tests a link
                            // that works; the refusal then cannot come from a missing target.
                            fs::create_directories(f.path() / "cache/updates");
                            fs::create_directory_symlink("cache/updates", f.path() / "download");
                        }, Result::DownloadFolderOutside},
    LinkedDownloadCase {"LinkToTheConfigFolder", [](const TempFolder& f, const fs::path&) {
                            fs::create_directory_symlink("config", f.path() / "download");
                        }, Result::DownloadFolderOutside},
    LinkedDownloadCase {"LinkToNothing", [](const TempFolder& f, const fs::path& out) {
                            fs::create_symlink(out / "made", f.path() / "download");
                        }, Result::DownloadFolderOutside}),
    [](const auto& info) { return std::string(info.param.name); });

// "download" linked to the folder of the version file, with a patch whose
// file name is the version file's and a record a killed run would have left
// naming both files there: followed, the run would remove them. Refused,
// nothing is fetched and the folder stays as it was.
TEST_F(WorkerTest, DownloadLinkedToTheConfigFolderRemovesNothingThere)
{
    fs::create_directory_symlink("config", folder.path() / "download");
    folder.write("config/patchlist.cfg", "3.0.2 http://127.0.0.1/old.bin - ... ...\n");
    // One file name per line, as a run records what it downloads. With the link followed, these
    // names would point at the real files in config.
    folder.write("config/.update-downloads", "version.cfg\npatchlist.cfg\n");
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    publish("/version.cfg", patchFile(one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/version.cfg")));
    const auto programBefore = programFiles();

    EXPECT_EQ(run(), Result::DownloadFolderOutside);
    EXPECT_EQ(results(), std::vector<int> {Result::DownloadFolderOutside});
    EXPECT_EQ(programFiles(), programBefore);
    EXPECT_EQ(installed(), packVersion("3.0.2"));
    // Stricter than in the rows above: not even the patch list was asked for, so the refusal comes
    // before the first contact with the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkerTest, AnotherUpdateHoldingTheFolderIsNotDisturbed)
{
    // Holds the folder until the end of the test, so the worker meets a lock that is taken. The
    // ASSERT matters: had the lock not been obtained, the run below would be an ordinary one.
    UpdateFolderLock other(folder.path().string());
    ASSERT_TRUE(other.held());
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_TRUE(server.requests().empty());
}

// The chain ------------------------------------------------------------------

// Two chained patches: 3.0.2 to 3.0.3 turns data.txt "AAAAAAAAAA" into
// "BBAAAAAAAA", 3.0.3 to 3.0.4 into "BBCCAAAAAA". Each also writes the
// version file.
struct ChainCase {
    const char* name;
    const char* version; // installed
    const char* data;    // data.txt as installed
    std::vector<std::pair<const char*, const char*>> list; // entry version, patch
    int code;
    const char* versionAfter;
    const char* dataAfter;
};

class Chain : public WorkerTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chain, AppliesInOrderOrRefusesWithFilesUnchanged)
{
    const ChainCase& c = GetParam();
    // The second base is the state the first patch produces, which the folder does not hold when
    // the patches are built. That is why these builders read from maps and do not use patch().
    const std::map<std::string, std::string> base303 {{"data.txt", "AAAAAAAAAA"}};
    const std::map<std::string, std::string> base304 {{"data.txt", "BBAAAAAAAA"}};
    auto reader = [](const std::map<std::string, std::string>& files) {
        // The map is copied into the returned function, so each builder keeps its own base. A name
        // that is not in the map gives nullopt, meaning the file does not exist, which differs
        // from an empty file.
        return [files](const std::string& name) -> std::optional<std::string> {
            const auto found = files.find(name);
            return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    PatchBuilder p303(packVersion("3.0.2"), packVersion("3.0.3"), reader(base303));
    p303.addFile("config/version.cfg", versionFile("3.0.3"));
    p303.modifyFile("data.txt", 10, {{0, "BB"}});
    PatchBuilder p304(packVersion("3.0.3"), packVersion("3.0.4"), reader(base304));
    p304.addFile("config/version.cfg", versionFile("3.0.4"));
    // Writes at offset 2, behind the bytes the first patch set: BBAAAAAAAA becomes BBCCAAAAAA.
    // Since each patch leaves its own trace, the final text shows which of them ran.
    p304.modifyFile("data.txt", 10, {{2, "CC"}});
    publish("/p303.bin", patchFile(p303));
    publish("/p304.bin", patchFile(p304));
    // Signed and bound, but they leave the installed version as it was, or
    // name another one.
    PatchBuilder unversioned(packVersion("3.0.2"), packVersion("3.0.3"), reader(base303));
    unversioned.modifyFile("data.txt", 10, {{0, "BB"}});
    publish("/p303-unversioned.bin", patchFile(unversioned));
    PatchBuilder wrong(packVersion("3.0.2"), packVersion("3.0.3"), reader(base303));
    wrong.addFile("config/version.cfg", versionFile("3.0.9"));
    wrong.modifyFile("data.txt", 10, {{0, "BB"}});
    publish("/p303-wrong.bin", patchFile(wrong));

    // Replaces the fixture's version file with the state the row asks for. It is done after the
    // patches are built, and does not affect them because their bases come from the maps.
    folder.write("config/version.cfg", versionFile(c.version));
    folder.write("data.txt", c.data);
    std::string list;
    for (const auto& [version, path] : c.list)
        list += entry(version, path);
    server.setReply("/patchlist.cfg", Reply::ok(list));
    const auto before = programFiles();

    EXPECT_EQ(run(), c.code);
    EXPECT_EQ(installed(), packVersion(c.versionAfter));
    EXPECT_EQ(readAll(folder.path() / "data.txt"), c.dataAfter);
    // When a run is refused without moving the version, the whole folder must match, not just
    // data.txt. The row that replays a patch in one run is exempt, because its first patch was
    // rightly applied and stays.
    if (c.code != Result::Success && packVersion(c.versionAfter) == packVersion(c.version)) {
        EXPECT_EQ(programFiles(), before) << "byte for byte";
    }
    EXPECT_TRUE(downloadsGone());
    EXPECT_FALSE(fs::exists(folder.path() / kJournalName));
}

// Entries at or below the installed version are skipped (OneStep), and the order of the list does
// not matter (ListInReverseOrder). A patch is refused if its start is not the installed version:
// after 3.0.3 is applied, the same patch from 3.0.2 no longer fits. ReplayedOverAnOlderVersionFile
// gets past that check with a version file set back to 3.0.2, but data.txt already reads
// BBAAAAAAAA and is not the base the patch was made from.
INSTANTIATE_TEST_SUITE_P(Patches, Chain, ::testing::Values(
    ChainCase {"InOrder", "3.0.2", "AAAAAAAAAA", {{"3.0.3", "/p303.bin"}, {"3.0.4", "/p304.bin"}}, Result::Success,
               "3.0.4", "BBCCAAAAAA"},
    ChainCase {"OneStep", "3.0.3", "BBAAAAAAAA", {{"3.0.3", "/p303.bin"}, {"3.0.4", "/p304.bin"}}, Result::Success,
               "3.0.4", "BBCCAAAAAA"},
    ChainCase {"SkippedPatch", "3.0.2", "AAAAAAAAAA", {{"3.0.4", "/p304.bin"}}, Result::PatchFailed, "3.0.2",
               "AAAAAAAAAA"},
    ChainCase {"ListInReverseOrder", "3.0.2", "AAAAAAAAAA", {{"3.0.4", "/p304.bin"}, {"3.0.3", "/p303.bin"}},
               Result::Success, "3.0.4", "BBCCAAAAAA"},
    ChainCase {"NoVersionRecord", "3.0.2", "AAAAAAAAAA", {{"3.0.3", "/p303-unversioned.bin"}}, Result::PatchFailed,
               "3.0.2", "AAAAAAAAAA"},
    ChainCase {"WrongVersionRecord", "3.0.2", "AAAAAAAAAA", {{"3.0.3", "/p303-wrong.bin"}, {"3.0.4", "/p304.bin"}},
               Result::PatchFailed, "3.0.2", "AAAAAAAAAA"},
    ChainCase {"ReplayedInTheSameRun", "3.0.2", "AAAAAAAAAA", {{"3.0.3", "/p303.bin"}, {"3.0.3", "/p303.bin"}},
               Result::PatchFailed, "3.0.3", "BBAAAAAAAA"},
    ChainCase {"ReplayedOverAnOlderVersionFile", "3.0.2", "BBAAAAAAAA", {{"3.0.3", "/p303.bin"}},
               Result::PatchFailed, "3.0.2", "BBAAAAAAAA"},
    ChainCase {"FileNotTheBases", "3.0.2", "AAAAAAAAAX", {{"3.0.3", "/p303.bin"}, {"3.0.4", "/p304.bin"}},
               Result::PatchFailed, "3.0.2", "AAAAAAAAAX"}),
    [](const auto& info) { return std::string(info.param.name); });

// Caps --------------------------------------------------------------------------

// A list of fifty newer versions, 3.0.3 to 3.0.52, each patch adding a file
// of 20000 bytes that do not compress.
class FiftyPatches : public WorkerTest {
protected:
    // Has to stay above the number of patches one run may take, or the entry cap would not be what
    // ends the run in the test for it.
    static constexpr int kCount = 50;

    void publishFifty(const std::string& signingKey, bool withSignatures = true)
    {
        std::string list;
        for (int i = 0; i < kCount; ++i) {
            // Makes an unbroken chain: i = 0 goes from 3.0.2 to 3.0.3 and i = 49 from 3.0.51 to
            // 3.0.52. The seed changes with i, so the added files all differ.
            const std::string from = "3.0." + std::to_string(2 + i);
            const std::string to = "3.0." + std::to_string(3 + i);
            PatchBuilder builder = patch(from, to);
            builder.addFile("lib/file" + std::to_string(i) + ".bin", noise(20000, 100 + i));
            const std::string path = "/p" + std::to_string(i) + ".bin";
            const std::string bytes = PatchMaker::buildPatchFile(Compression::Lzo1x, builder);
            // Keeps the size of the last patch and lets it stand for all. That works because the
            // content does not compress, so the sizes are nearly the same; with compressible
            // content the byte limits in the tests would mean little.
            patchSize = bytes.size();
            publish(path, bytes, signingKey);
            if (!withSignatures)
                server.setReply(path + ".sig", Reply::withStatus("404 Not Found"));
            list += entry(to, path);
        }
        server.setReply("/patchlist.cfg", Reply::ok(list));
    }

    int patchRequests() const
    {
        int n = 0;
        // Counts the patches only. Their signatures have paths that go on after .bin, and
        // requestsFor() does not match those.
        for (int i = 0; i < kCount; ++i)
            n += requestsFor("/p" + std::to_string(i) + ".bin");
        return n;
    }

    std::size_t patchSize = 0;
};

TEST_F(FiftyPatches, UnsignedAreNeverFetched)
{
    publishFifty(PatchTestKeys::maker().privatePem, false);
    const auto before = programFiles();
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_EQ(patchRequests(), 0);
    // Together with the request count this shows that the refusal costs no storage: no report
    // found a byte in the download folder.
    EXPECT_EQ(mostDownloaded, 0u);
    EXPECT_TRUE(downloadsGone());
    EXPECT_EQ(programFiles(), before);
}

TEST_F(FiftyPatches, SignedByAStrangerLeaveNothingAfterTheRefusal)
{
    publishFifty(PatchTestKeys::stranger().privatePem);
    const auto before = programFiles();
    EXPECT_EQ(run(), Result::PatchFailed);
    // Unlike the unsigned case, one patch is fetched here: a signature exists, and whether it fits
    // can be told only once the patch's bytes are there. The other 49 are not asked for.
    EXPECT_EQ(patchRequests(), 1) << "the run ends at the first refusal";
    EXPECT_LE(mostDownloaded, patchSize) << "one patch at most, streaming";
    // Guards the line above, since an upper limit would also hold if no report had come during the
    // download.
    EXPECT_GT(mostDownloaded, 0u) << "the samples saw it stream";
    EXPECT_TRUE(downloadsGone());
    EXPECT_EQ(programFiles(), before);
}

TEST_F(FiftyPatches, ByteCapStopsTheRunWhereItIsReached)
{
    publishFifty(PatchTestKeys::maker().privatePem);
    // The product is formed before the division, so the half is not lost. Three patches use 3 of
    // the 3.5 shares; the fourth needs a whole one with only half left. That half also absorbs
    // small differences in size between the patches.
    settings.limits.maxBytes = patchSize * 7 / 2; // three and a half patches
    EXPECT_EQ(run(), Result::Success);
    EXPECT_EQ(installed(), packVersion("3.0.5")) << "three patches applied";
    EXPECT_TRUE(state.restartMark.load()) << "the rest waits for the next run";
    EXPECT_LE(mostDownloaded, settings.limits.maxBytes);
    // The fourth has to be requested, because its length is learned from the reply. It is then
    // turned down on the announced length, and the run still ends as a success for the three
    // before it.
    EXPECT_EQ(patchRequests(), 4) << "the fourth announces more than is left";
    EXPECT_TRUE(downloadsGone());
}

TEST_F(FiftyPatches, EntryCapStopsTheRunAfterItsPatches)
{
    // The byte limit keeps its default here, so the number of patches is what ends the run.
    publishFifty(PatchTestKeys::maker().privatePem);
    EXPECT_EQ(run(), Result::Success);
    // Each patch raises the last part of the version by one, starting at 2, so the installed
    // version tells how many were applied.
    EXPECT_EQ(installed(), packVersion("3.0." + std::to_string(2 + kMaxPatchesPerRun)));
    EXPECT_TRUE(state.restartMark.load());
    EXPECT_EQ(patchRequests(), static_cast<int>(kMaxPatchesPerRun));
    // Each patch with its signature (under 100 bytes) and its two names
    // ("p15.bin", "p15.bin.sig", each with a line feed) in the run's list.
    EXPECT_LE(mostDownloaded, kMaxPatchesPerRun * (patchSize + 100 + 20));
    EXPECT_TRUE(downloadsGone());
}

TEST_F(WorkerTest, PatchAnnouncedAboveTheCapIsRefusedBeforeAByteIsKept)
{
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    const std::string bytes = patchFile(one);
    publish("/p1.bin", bytes);
    Reply huge = Reply::ok(bytes);
    huge.length = Reply::Length::Given;
    // 600 * 1048576 = 629145600 bytes, while the body itself is the small genuine patch. Only the
    // announced length can be the reason for the refusal, since patch and signature are good.
    huge.givenLength = std::uint64_t(600) << 20;
    server.setReply("/p1.bin", huge);
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::ReceiveFailed);
    EXPECT_EQ(mostDownloaded, 0u);
    EXPECT_TRUE(downloadsGone());
}

// Crashes -------------------------------------------------------------------

constexpr int kCrashed = 77;

// One row: where the update is cut off and what happens next, either another update run or only
// the recovery the program does at its start.
struct CrashCase {
    const char* name;
    std::size_t crashAfter; // renames done when the process ends
    bool restartIsUpdate;   // else the program's start
};

class CrashingWorkerTest : public WorkerTest {
protected:
    // The patch: the version file replaced, the program modified, a file
    // added in a new folder (three renames).
    void publishPatch()
    {
        // The base is the 16 byte program file and the new length is 4, so the file is cut as well
        // as changed and ends up as just NEW!. The map of expected contents below must be kept in
        // step with these records.
        PatchBuilder one = patch("3.0.2", "3.0.3");
        one.modifyFile("HDR Brivane", 4, {{0, "NEW!"}});
        one.addFile("lib/new.txt", "new");
        publish("/p303.bin", patchFile(one));
        server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p303.bin")));
    }

    // Runs the worker in a child process that ends itself right after the
    // given rename, as a crash would. True when it ended there.
    bool runAndCrash(std::size_t crashAfter)
    {
        // Only the calling thread goes on in the child, and it works on a copy of the memory. The
        // server keeps answering from the parent, and the hook set in the child's settings is
        // absent when the test later calls run() itself.
        const pid_t child = ::fork();
        if (child == 0) {
            settings.applyOptions.afterRename = [crashAfter](std::size_t done) {
                // _exit ends the process on the spot without running destructors. The child
                // therefore cleans up nothing, neither the journal nor the downloads, and does not
                // delete the temporary folder the parent still needs.
                if (done == crashAfter)
                    ::_exit(kCrashed);
            };
            // The callback is left empty, because words recorded in the child would be lost with
            // its memory anyway.
            updateWorker(StatusCallback(), settings, state);
            ::_exit(0);
        }
        int status = 0;
        // The check for a positive id comes first: after a failed fork the id is -1, and waitpid
        // would take that as any child. A child that ran to its end exits with 0 and one killed by
        // a signal did not exit normally, so both give false.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
            && WEXITSTATUS(status) == kCrashed;
    }

    std::optional<std::string> content(const std::string& name) const
    {
        // Keeps a missing file apart from an empty one, which matters for lib/new.txt: before the
        // patch it does not exist.
        if (!fs::exists(folder.path() / name))
            return std::nullopt;
        return readAll(folder.path() / name);
    }

    // For each file the patch touches, the content before and after. The number of entries equals
    // the number of renames, so files.size() as the crash point means that the last file has just
    // been placed.
    const std::map<std::string, std::pair<std::optional<std::string>, std::string>> files {
        {"config/version.cfg", {versionFile("3.0.2"), versionFile("3.0.3")}},
        {"HDR Brivane", {std::string("0123456789ABCDEF"), "NEW!"}},
        {"lib/new.txt", {std::nullopt, "new"}},
    };
};

class WorkerCrash : public CrashingWorkerTest, public ::testing::WithParamInterface<CrashCase> {};

// A run that crashed leaves its downloads (the patch, its signature) in the
// download folder; the next run removes them before anything else, and
// leaves the files of other names as they are.
TEST_F(CrashingWorkerTest, NextRunRemovesTheCrashedRunsDownloadsOnly)
{
    TempFolder outside;
    // Placed before the crash, so the other files lie beside the downloads of the run that dies
    // and have to survive its cleanup too.
    const auto others = othersDownloads(folder, outside);
    publishPatch();
    ASSERT_TRUE(runAndCrash(files.size()));
    EXPECT_TRUE(fs::exists(folder.path() / "download/p303.bin")) << "what a crash leaves";
    EXPECT_TRUE(fs::exists(folder.path() / "download/p303.bin.sig"));
    // All renames were done, so the recovery completes the update and the installed version is
    // 3.0.3. The list still offers 3.0.3, which is why the next run finds nothing newer.
    ASSERT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::RolledForward);
    // Nothing newer now: the run only settles and cleans up.
    EXPECT_EQ(run(), Result::UpToDate);
    EXPECT_EQ(treeSnapshot(folder.path() / "download"), others);
    EXPECT_EQ(readAll(outside.path() / "kept.txt"), "not the updater's");
}

TEST_P(WorkerCrash, RestartLeavesEveryFileOldOrNew)
{
    const CrashCase& c = GetParam();
    publishPatch();
    const auto before = programFiles();
    ASSERT_TRUE(runAndCrash(c.crashAfter));
    for (const auto& [name, states] : files) {
        const std::optional<std::string> now = content(name);
        // Looks at the folder before any recovery. A mix of old and new files is allowed at this
        // point, but each single file must be whole, in one state or the other.
        EXPECT_TRUE(now == states.first || now == std::optional<std::string>(states.second)) << name << " at the crash";
    }

    // This decides the direction of the recovery: after 1 or 2 of the 3 renames the old state
    // comes back, after the third the new one is kept.
    const bool allPlaced = c.crashAfter == files.size();
    if (c.restartIsUpdate) {
        // Update settles the journal, then runs: a rolled back patch is
        // applied again; a completed one leaves nothing newer to do.
        words.clear();
        EXPECT_EQ(run(), allPlaced ? Result::UpToDate : Result::Success);
        for (const auto& [name, states] : files)
            EXPECT_EQ(content(name), states.second) << name;
    } else {
        EXPECT_EQ(finishInterruptedUpdate(folder.path().string()),
                  allPlaced ? Recovery::RolledForward : Recovery::RolledBack);
        if (allPlaced) {
            for (const auto& [name, states] : files)
                EXPECT_EQ(content(name), states.second) << name;
        } else {
            // Compares the whole program folder and not just the three files, so anything extra
            // that the interrupted run left behind would fail the test.
            EXPECT_EQ(programFiles(), before);
        }
    }
    EXPECT_FALSE(fs::exists(folder.path() / kJournalName));
    // Walks the whole folder, downloads included, and fails if any entry still has a name
    // beginning with .brivane- after the recovery.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".brivane-", 0), std::string::npos) << entry.path();
}

// A file a crashed run kept that has become a link meanwhile goes, and
// what it leads to stays.
TEST_F(CrashingWorkerTest, LeftoverThatIsALinkGoesWithoutItsTarget)
{
    TempFolder outside;
    outside.write("victim.bin", "not the updater's");
    publishPatch();
    ASSERT_TRUE(runAndCrash(files.size()));
    // The real download has to be there and be removed first, otherwise the link could not be
    // created under its name.
    ASSERT_TRUE(fs::remove(folder.path() / "download/p303.bin"));
    fs::create_symlink(outside.path() / "victim.bin", folder.path() / "download/p303.bin");
    ASSERT_EQ(finishInterruptedUpdate(folder.path().string()), Recovery::RolledForward);
    EXPECT_EQ(run(), Result::UpToDate);
    // symlink_status looks at the link itself. A plain exists() would follow it and report on the
    // target, so a link left behind with its target deleted would pass for gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "download/p303.bin")));
    EXPECT_FALSE(fs::exists(folder.path() / "download/p303.bin.sig"));
    EXPECT_EQ(readAll(outside.path() / "victim.bin"), "not the updater's");
}

// Three crash points, one after each rename, combined with the two ways to restart make six rows.
// A patch with more files would need more rows, and the rows for the last rename would need its
// new number.
INSTANTIATE_TEST_SUITE_P(AfterEachRename, WorkerCrash, ::testing::Values(
    CrashCase {"FirstThenProgramStarts", 1, false},
    CrashCase {"SecondThenProgramStarts", 2, false},
    CrashCase {"LastThenProgramStarts", 3, false},
    CrashCase {"FirstThenUpdateRuns", 1, true},
    CrashCase {"SecondThenUpdateRuns", 2, true},
    CrashCase {"LastThenUpdateRuns", 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
