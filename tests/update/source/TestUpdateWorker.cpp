// The worker alone, with a recording status callback: the order of its
// reports, and the ends a whole run through the windows does not show.
#include "PatchTestKeys.h"
#include "LoopbackHttpServer.h"
#include "PatchBuilder.h"
#include "ResultCode.h"
#include "TempFolder.h"
#include "UpdateSigner.h"
#include "UpdateWorker.h"
#include "VersionFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace Updater;
using PatchMaker::Compression;
using PatchMaker::PatchBuilder;
using Reply = LoopbackHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

class WorkerTest : public ::testing::Test {
protected:
    WorkerTest()
    {
        folder.write("config/version.cfg",
                     "[Main]\nVersion=3.0.2\nUpdateURL=" + server.url("/patchlist.cfg") + "\n");
        folder.write("HDR Brivane", "0123456789ABCDEF");
        settings.programFolder = folder.path().string();
        settings.publicKey = PatchTestKeys::maker().publicBase64;
    }

    void publish(const std::string& path, const std::string& bytes)
    {
        server.setReply(path, Reply::ok(bytes));
        server.setReply(path + ".sig", Reply::ok(PatchMaker::signBytes(bytes, PatchTestKeys::maker().privatePem)));
    }

    static std::string patchFile(const std::string& version, const PatchBuilder& builder)
    {
        return PatchMaker::buildPatchFile(Compression::Bzip2, packVersion(version), builder.payload());
    }

    std::string entry(const std::string& version, const std::string& path)
    {
        return version + " " + server.url(path) + " - ... ...\n";
    }

    int run()
    {
        return updateWorker([this](UpdateStatusWord w) { words.push_back(w); }, settings, state);
    }

    // The steps (low byte) in order, without the progress words.
    std::vector<int> steps() const
    {
        std::vector<int> s;
        for (UpdateStatusWord w : words) {
            if ((w & 0xFFFF00u) == 0)
                s.push_back(static_cast<int>(w));
        }
        return s;
    }

    std::vector<int> results() const
    {
        std::vector<int> r;
        for (UpdateStatusWord w : words) {
            if (w & 0xFF0000u)
                r.push_back(static_cast<int>(w >> 16));
        }
        return r;
    }

    TempFolder folder;
    LoopbackHttpServer server;
    UpdaterState state;
    UpdateWorkerSettings settings;
    std::vector<UpdateStatusWord> words;
};

TEST_F(WorkerTest, ReportsOfACompleteRun)
{
    // Bytes that do not compress (a fixed linear congruential sequence), so
    // the first patch takes many receives and reports its progress.
    std::string noise(60000, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    PatchBuilder one, two;
    one.addFile("lib/big.bin", noise);
    two.modifyFile("HDR Brivane", 16, {{0, "X"}});
    publish("/p1.bin", patchFile("3.0.3", one));
    publish("/p2.bin", patchFile("3.0.4", two));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin") + entry("3.0.4", "/p2.bin")));

    EXPECT_EQ(run(), Result::Success);
    EXPECT_EQ(steps(), (std::vector<int> {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 5, 6, 7, 9, 10}));
    EXPECT_TRUE(results().empty()) << "success is step 10 alone";
    EXPECT_EQ(readAll(folder.path() / "HDR Brivane"), "X123456789ABCDEF");
    EXPECT_EQ(state.remainingDownloads, 0);
    // Progress words: each at least 2 above the last, within 2..100.
    int last = 0;
    int reports = 0;
    for (UpdateStatusWord w : words) {
        if ((w & 0xFF0000u) == 0 && (w & 0xFF00u) != 0) {
            const int percent = static_cast<int>(w >> 8);
            EXPECT_GE(percent, 2);
            EXPECT_LE(percent, 100);
            if (percent > last) {
                EXPECT_GE(percent - last, 2);
            }
            last = percent;
            ++reports;
        }
    }
    EXPECT_GE(reports, 5);
    EXPECT_EQ(readAll(folder.path() / "lib/big.bin"), noise);
}

TEST_F(WorkerTest, TwoPatchesOfOneFileNameFailTheEarlierVersion)
{
    PatchBuilder one, two;
    one.addFile("lib/one.txt", "1");
    two.addFile("lib/two.txt", "2");
    publish("/a/p.bin", patchFile("3.0.3", one));
    publish("/b/p.bin", patchFile("3.0.4", two));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/a/p.bin") + entry("3.0.4", "/b/p.bin")));
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_EQ(results(), std::vector<int> {Result::PatchFailed});
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
}

TEST_F(WorkerTest, LongerBodyThanAnnouncedIsWrittenThenIncomplete)
{
    PatchBuilder one;
    one.addFile("lib/one.txt", "1");
    const std::string bytes = patchFile("3.0.3", one);
    publish("/p1.bin", bytes);
    Reply longer = Reply::ok(bytes + "extra");
    longer.length = Reply::Length::Given;
    longer.givenLength = bytes.size();
    server.setReply("/p1.bin", longer);
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::LengthMismatch);
    EXPECT_EQ(readAll(folder.path() / "download/p1.bin"), bytes + "extra");
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
}

TEST_F(WorkerTest, DownloadFolderThatCannotHoldFiles)
{
    folder.write("download", "a file where the folder should be");
    PatchBuilder one;
    one.addFile("lib/one.txt", "1");
    publish("/p1.bin", patchFile("3.0.3", one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::LocalFileFailed);
    EXPECT_EQ(steps(), (std::vector<int> {0, 1, 2, 3}));
}

TEST_F(WorkerTest, PatchListNeverReachable)
{
    const std::uint16_t port = server.port();
    folder.write("config/version.cfg",
                 "[Main]\nVersion=3.0.2\nUpdateURL=http://127.0.0.1:" + std::to_string(port) + "/missing.cfg\n");
    EXPECT_EQ(run(), Result::StatusNotOk);
    EXPECT_EQ(server.requests().size(), 4u) << "four tries";
    EXPECT_EQ(steps(), (std::vector<int> {0, 1}));
}

TEST_F(WorkerTest, BuildWithoutKeyAppliesNothing)
{
    settings.publicKey.clear();
    PatchBuilder one;
    one.addFile("lib/one.txt", "1");
    publish("/p1.bin", patchFile("3.0.3", one));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
}

TEST_F(WorkerTest, StaleSignatureFromAnEarlierRunIsNotUsed)
{
    PatchBuilder one;
    one.addFile("lib/one.txt", "1");
    const std::string bytes = patchFile("3.0.3", one);
    publish("/p1.bin", bytes);
    server.setReply("/p1.bin.sig", Reply::withStatus("404 Not Found"));
    folder.write("download/p1.bin.sig", PatchMaker::signBytes(bytes, PatchTestKeys::maker().privatePem));
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "/p1.bin")));
    EXPECT_EQ(run(), Result::PatchFailed);
    EXPECT_FALSE(fs::exists(folder.path() / "lib"));
}

} // namespace
