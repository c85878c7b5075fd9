#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include <map>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LogCapture.h"
#include "PatchTestKeys.h"
#include "PatchApplier.h"
#include "PatchBuilder.h"
#include "PatchJournal.h"
#include "SignedScript.h"
#include "SpecialFiles.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "UpdateLog.h"
#include "UpdateSigner.h"
#include "UpdateSignature.h"
#include "VersionFile.h"

using namespace Updater;
using PatchMaker::Chunk;
using PatchMaker::Compression;
using PatchMaker::PatchBuilder;
namespace fs = std::filesystem;

namespace {

fs::perms permsOf(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::mask;
}

const std::uint32_t kBase = packVersion("3.0.2");
const std::uint32_t kVersion = packVersion("3.0.3");
const char* const kPatchName = "patch303.bin";
const std::string kApplyProgram = "0123456789ABCDEF";
const std::string kVersionFile = "[Main]\nVersion=3.0.2\n";

// The program folder's files as every test starts with them.
PatchMaker::BaseReader baseFiles()
{
    return [](const std::string& name) -> std::optional<std::string> {
        if (name == "bin/program")
            return kApplyProgram;
        if (name == "config/version.cfg")
            return kVersionFile;
        if (name == "docs/readme.txt")
            return std::string("read me");
        return std::nullopt;
    };
}

const std::string kNewVersionFile = "[Main]\nVersion=3.0.3\n";

// A patch from 3.0.2 (the folder's version) to 3.0.3: it writes the version
// file, as every patch must.
PatchBuilder newPatch()
{
    PatchBuilder builder(kBase, kVersion, baseFiles());
    builder.addFile("config/version.cfg", kNewVersionFile);
    return builder;
}

// A payload's records behind the binding record of newPatch().
std::string bound(const std::string& records)
{
    return PatchBuilder::bindingBytes(kBase, kVersion) + records;
}

// A program folder with a few files, a download folder and the maker's key.
class PatchTest : public ::testing::Test {
public:
    PatchTest()
    {
        folder.write("config/version.cfg", kVersionFile);
        folder.write("bin/program", kApplyProgram);
        folder.write("docs/readme.txt", "read me");
        fs::create_directories(folder.path() / "download");
        state.recordRoot = folder.path().string() + "/";
        state.downloadFolder = (folder.path() / "download").string();
    }

    void putPatch(const std::string& bytes, const std::string& signingKey = PatchTestKeys::maker().privatePem)
    {
        folder.write(std::string("download/") + kPatchName, bytes);
        if (!signingKey.empty())
            folder.write(std::string("download/") + kPatchName + ".sig", PatchMaker::signBytes(bytes, signingKey));
    }

    void putPatch(const PatchBuilder& builder, Compression compression = Compression::Lzo1x)
    {
        putPatch(PatchMaker::buildPatchFile(compression, builder));
    }

    bool apply(const std::string& key = PatchTestKeys::maker().publicBase64, std::uint32_t version = kVersion,
               const PatchApplyOptions& options = PatchApplyOptions())
    {
        return applyPatchFile(kPatchName, version, installed, [this](UpdateStatusWord w) { steps.push_back(w); }, key,
                              state, options);
    }

    TempFolder folder;
    UpdaterState state;
    std::uint32_t installed = kBase;
    std::vector<UpdateStatusWord> steps;
};

class PatchApplied : public PatchTest, public ::testing::WithParamInterface<Compression> {};

TEST_P(PatchApplied, VersionFileReplacedAndProgramPatchedAndCut)
{
    PatchBuilder builder = newPatch();
    // Position 2: "xy"; then 3 further on (position 7): "Z"; then cut to 12.
    builder.modifyFile("bin/program", 12, {{2, "xy"}, {3, "Z"}});
    putPatch(builder, GetParam());

    ASSERT_TRUE(apply());
    EXPECT_EQ(readLocalVersion((folder.path() / "config/version.cfg").string()), kVersion);
    EXPECT_EQ(readAll(folder.path() / "bin/program"), "01xy456Z89AB");
    EXPECT_EQ(steps, (std::vector<UpdateStatusWord> {5, 6, 7, 8, 9}));
    EXPECT_FALSE(fs::exists(folder.path() / "download/backup")) << "the backup goes after a full commit";
    EXPECT_TRUE(fs::exists(folder.path() / "download" / kPatchName)) << "the patch file is kept";
}

TEST_P(PatchApplied, ModifyExtendsWithZerosAndMovesBack)
{
    PatchBuilder builder = newPatch();
    // To 18 past the end, then back 12 from 20: position 8.
    builder.modifyFile("bin/program", 24, {{18, "ab"}, {-12, "CD"}});
    putPatch(builder, GetParam());
    ASSERT_TRUE(apply());
    EXPECT_EQ(readAll(folder.path() / "bin/program"),
              std::string("01234567CDABCDEF") + std::string(2, '\0') + "ab" + std::string(4, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Compressions, PatchApplied, ::testing::Values(Compression::Lzo1x, Compression::Bzip2),
                         [](const auto& info) { return info.param == Compression::Bzip2 ? "Bzip2" : "Lzo1x"; });

TEST_F(PatchTest, TwoFolderLevelsCreated)
{
    PatchBuilder builder = newPatch();
    builder.addFile("plugins/filters/blur.txt", "blur");
    builder.addFile("plugins/filters/tool", "#!/bin/sh\necho tool\n");
    builder.addFile("plugins/filters/lib.so", std::string("\x7f" "ELF\x02\x01", 6));
    putPatch(builder);
    ASSERT_TRUE(apply());
    EXPECT_TRUE(fs::is_directory(folder.path() / "plugins"));
    EXPECT_EQ(readAll(folder.path() / "plugins/filters/blur.txt"), "blur");
    EXPECT_EQ(permsOf(folder.path() / "plugins/filters/blur.txt"), fs::perms(0644));
    EXPECT_EQ(permsOf(folder.path() / "plugins/filters/tool"), fs::perms(0755));
    EXPECT_EQ(permsOf(folder.path() / "plugins/filters/lib.so"), fs::perms(0755));
}

TEST_F(PatchTest, TwoRecordsForOneFileAppliedInOrder)
{
    PatchBuilder builder = newPatch();
    builder.addFile("docs/new.txt", "hello world");
    builder.modifyFile("docs/new.txt", 11, {{0, "J"}});
    builder.modifyFile("bin/program", 16, {{0, "a"}});
    builder.modifyFile("bin/program", 16, {{1, "b"}});
    putPatch(builder);
    ASSERT_TRUE(apply());
    EXPECT_EQ(readAll(folder.path() / "docs/new.txt"), "Jello world");
    EXPECT_EQ(readAll(folder.path() / "bin/program"), "ab23456789ABCDEF");
}

TEST_F(PatchTest, ReadOnlyTargetReplacedKeepingItsBitsWithOwnerWrite)
{
    fs::permissions(folder.path() / "docs/readme.txt", fs::perms(0444));
    fs::permissions(folder.path() / "bin/program", fs::perms(0550));
    PatchBuilder builder = newPatch();
    builder.addFile("docs/readme.txt", "new text");
    builder.modifyFile("bin/program", 4, {{0, "X"}});
    putPatch(builder);
    ASSERT_TRUE(apply());
    EXPECT_EQ(readAll(folder.path() / "docs/readme.txt"), "new text");
    EXPECT_EQ(permsOf(folder.path() / "docs/readme.txt"), fs::perms(0644));
    EXPECT_EQ(readAll(folder.path() / "bin/program"), "X123");
    EXPECT_EQ(permsOf(folder.path() / "bin/program"), fs::perms(0750));
}

TEST_F(PatchTest, ZeroEndExactlyAtTheAnnouncedSize)
{
    PatchBuilder builder = newPatch();
    builder.addFile("docs/a.txt", "a");
    const std::string payload = builder.payload();
    ASSERT_EQ(payload.substr(payload.size() - 4), std::string(4, '\0'));
    putPatch(PatchMaker::buildPatchFile(Compression::Bzip2, kVersion, payload, static_cast<std::int64_t>(payload.size())));
    ASSERT_TRUE(apply());
    EXPECT_EQ(readAll(folder.path() / "docs/a.txt"), "a");
}

TEST_F(PatchTest, VersionRecordAloneApplies)
{
    putPatch(newPatch());
    auto expected = treeSnapshot(folder.path());
    ASSERT_TRUE(apply());
    expected["config/version.cfg"] = treeSnapshot(folder.path())["config/version.cfg"];
    EXPECT_EQ(treeSnapshot(folder.path()), expected);
    EXPECT_EQ(readLocalVersion((folder.path() / "config/version.cfg").string()), kVersion);
}

// A named pipe where the downloaded patch should be is refused at once:
// no writer is waited for, and nothing changes.
TEST_F(PatchTest, APipeForThePatchIsRefusedAtOnce)
{
    const QString pipe = QString::fromStdString((folder.path() / "download" / kPatchName).string());
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    bool applied = true;
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] { applied = apply(); }));
    EXPECT_FALSE(applied);
    EXPECT_EQ(readAll(folder.path() / "config/version.cfg"), kVersionFile);
    EXPECT_EQ(readAll(folder.path() / "bin/program"), kApplyProgram);
}

// Refusals -----------------------------------------------------------------

struct Refusal {
    const char* name;
    // Prepares the folder and the patch; may change the key, version and options.
    std::function<void(PatchTest& t, std::string& key, std::uint32_t& version, PatchApplyOptions& options)> prepare;
};

class PatchRefused : public PatchTest, public ::testing::WithParamInterface<Refusal> {};

fs::path outsideFolder; // a folder beside the program folder, for the running case

TEST_P(PatchRefused, FolderUnchanged)
{
    std::string key = PatchTestKeys::maker().publicBase64;
    std::uint32_t version = kVersion;
    PatchApplyOptions options;
    TempFolder outside;
    outsideFolder = outside.path();
    GetParam().prepare(*this, key, version, options);
    const auto before = treeSnapshot(folder.path());
    const auto outsideBefore = treeSnapshot(outside.path());

    EXPECT_FALSE(apply(key, version, options));
    EXPECT_EQ(treeSnapshot(folder.path()), before);
    EXPECT_EQ(treeSnapshot(outside.path()), outsideBefore);
}

PatchBuilder validPatch()
{
    PatchBuilder builder = newPatch();
    builder.modifyFile("bin/program", 12, {{2, "xy"}});
    return builder;
}

std::string validPatchBytes(Compression compression = Compression::Lzo1x)
{
    return PatchMaker::buildPatchFile(compression, validPatch());
}

Refusal withRecord(const char* name, std::function<void(PatchBuilder&)> add)
{
    return Refusal {name, [add](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                        PatchBuilder builder = validPatch();
                        add(builder);
                        t.putPatch(builder);
                    }};
}

Refusal withRawRecord(const char* name, std::string bytes)
{
    return withRecord(name, [bytes](PatchBuilder& b) { b.addRawRecord(bytes); });
}

Refusal withPayload(const char* name, std::string payload, std::int64_t announced = -1)
{
    return Refusal {name, [payload, announced](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                        t.putPatch(
                            PatchMaker::buildPatchFile(Compression::Lzo1x, kVersion, payload, announced));
                    }};
}

Refusal withName(const char* caseName, std::string recordName)
{
    return withRawRecord(caseName, PatchBuilder::recordBytes("FDDA", 0, recordName, "bad"));
}

// Replaces the version file, modifies the program, adds a file in a new
// folder: one rename each, in this order.
PatchBuilder threeFilePatch()
{
    PatchBuilder builder = newPatch();
    builder.modifyFile("bin/program", 3, {{0, "abc"}});
    builder.addFile("new/one.txt", "1");
    return builder;
}

// Fails the n-th rename of the commit.
PatchTransaction::RenameFunction failingRename(int n)
{
    auto count = std::make_shared<int>(0);
    return [count, n](const std::string& from, const std::string& to) {
        if (++*count == n)
            return false;
        return ::rename(from.c_str(), to.c_str()) == 0;
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchRefused, ::testing::Values(
    Refusal {"UnknownMagic", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 std::string bytes = validPatchBytes();
                 bytes.replace(0, 4, "XUBB");
                 t.putPatch(bytes);
             }},
    Refusal {"HeaderVersionNotTheEntrys", [](PatchTest& t, std::string&, std::uint32_t& version, PatchApplyOptions&) {
                 t.putPatch(validPatchBytes());
                 version = packVersion("3.0.4");
             }},
    Refusal {"TruncatedHeader", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatchBytes().substr(0, 8));
             }},
    Refusal {"TruncatedLzoPayload", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 const std::string bytes = validPatchBytes();
                 t.putPatch(bytes.substr(0, bytes.size() - 5));
             }},
    Refusal {"TruncatedBzip2Payload", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 const std::string bytes = validPatchBytes(Compression::Bzip2);
                 t.putPatch(bytes.substr(0, bytes.size() - 5));
             }},
    Refusal {"OneFlippedBit", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 std::string bytes = validPatchBytes();
                 t.putPatch(bytes);
                 bytes[bytes.size() / 2] ^= 0x10; // after signing
                 t.folder.write(std::string("download/") + kPatchName, bytes);
             }},
    Refusal {"SignatureMissing", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatchBytes(), std::string());
             }},
    Refusal {"SignatureOfAnotherKey", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatchBytes(), PatchTestKeys::stranger().privatePem);
             }},
    Refusal {"SignatureNotBase64", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatchBytes(), std::string());
                 t.folder.write(std::string("download/") + kPatchName + ".sig", "not a signature\n");
             }},
    Refusal {"NoKey", [](PatchTest& t, std::string& key, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatchBytes());
                 key.clear();
             }},
    withPayload("DecompressedSizeAboveAnnounced", validPatch().payload(),
                static_cast<std::int64_t>(validPatch().payload().size()) - 1),
    withPayload("DecompressedSizeBelowAnnounced", validPatch().payload(),
                static_cast<std::int64_t>(validPatch().payload().size()) + 1),
    withPayload("NoZeroEnd", bound(PatchBuilder::recordBytes("FDDA", 0, "docs/a.txt", "a"))),
    withPayload("ZeroEndCut", bound(PatchBuilder::recordBytes("FDDA", 0, "docs/a.txt", "a") + std::string(3, '\0'))),
    withPayload("RecordDataPastTheEnd",
                bound(PatchBuilder::recordBytes("FDDA", 0, "docs/a.txt", "abc").substr(0, 4 + 4 + 4 + 11)
                      + PatchMaker::le32(1000) + "abc" + PatchMaker::le32(0))),
    withPayload("NameLengthPastTheEnd", bound(std::string("FDDA") + PatchMaker::le32(0) + PatchMaker::le32(0x7FFFFFFF)
                                              + "x" + PatchMaker::le32(0))),
    withPayload("ModifyCheckPastTheEnd", bound(PatchBuilder::modifyRecordBytes(16, "bin/program", {}, "").substr(0, 40))),
    withRawRecord("ChunkPastItsRecord",
                  PatchBuilder::modifyRecordBytes(16, "bin/program", {}, PatchMaker::le32(0) + PatchMaker::le32(100) + "abc")),
    withRawRecord("ChunkHeadCut", PatchBuilder::modifyRecordBytes(16, "bin/program", {}, PatchMaker::le32(0) + "ab")),
    withRawRecord("MoveBeforeTheStart", PatchBuilder::modifyRecordBytes(16, "bin/program", {},
                                                                        PatchBuilder::chunkBytes({{4, "ab"}, {-7, "c"}}))),
    withRawRecord("UnknownRecordType", PatchBuilder::recordBytes("EKAM", 0, "docs/a.txt", "a")),
    withRawRecord("NameWithoutZero", std::string("FDDA") + PatchMaker::le32(0) + PatchMaker::le32(4) + "abcd"
                                         + PatchMaker::le32(1) + "x"),
    withRecord("ModifyOfMissingFile", [](PatchBuilder& b) { b.modifyFile("bin/none", 4, {{0, "x"}}, {}); }),
    withName("NameDotDot", ".."),
    withName("NameDotDotInside", "docs/../../x"),
    withName("NameAbsolute", "/etc/x"),
    withName("NameDrive", "C:x"),
    withName("NameBackslash", "a\\b"),
    withName("NameDotSegment", "./x"),
    withName("NameEmptySegment", "docs//x"),
    withName("NameEmpty", ""),
    Refusal {"LinkedFolderPointsOutside", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 fs::create_directory_symlink(outsideFolder, t.folder.path() / "plugins");
                 PatchBuilder builder = validPatch();
                 builder.addFile("plugins/evil.so", "evil");
                 t.putPatch(builder);
             }},
    Refusal {"LinkedFolderDeeperPointsOutside", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 fs::create_directory_symlink(outsideFolder, t.folder.path() / "docs/more");
                 PatchBuilder builder = validPatch();
                 builder.addFile("docs/more/new/evil.txt", "evil");
                 t.putPatch(builder);
             }},
    Refusal {"LinkedTargetPointsOutside", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 std::ofstream(outsideFolder / "victim") << "precious";
                 fs::create_symlink(outsideFolder / "victim", t.folder.path() / "bin/tool");
                 PatchBuilder builder = validPatch();
                 builder.modifyFile("bin/tool", 1, {{0, "X"}}, {8, Sha256::of("precious"), Sha256::of("X")});
                 t.putPatch(builder);
             }},
    Refusal {"LastOfFiveRecordsFails", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 PatchBuilder builder = newPatch();
                 builder.addFile("new/deeper/one.txt", "1");
                 builder.modifyFile("bin/program", 3, {{0, "abc"}});
                 builder.addFile("docs/readme.txt", "changed");
                 builder.modifyFile("docs/missing.txt", 1, {{0, "x"}}, {});
                 t.putPatch(builder);
             }},
    Refusal {"FirstRenameOfCommitFails", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions& options) {
                 t.putPatch(threeFilePatch());
                 options.commitRename = failingRename(1);
             }},
    Refusal {"SecondRenameOfCommitFails", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions& options) {
                 // The version file is in place when the program's staged copy fails to go.
                 t.putPatch(threeFilePatch());
                 options.commitRename = failingRename(2);
             }},
    Refusal {"ThirdRenameOfCommitFails", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions& options) {
                 // Two replaced files are in place when the new one fails to go.
                 t.putPatch(threeFilePatch());
                 options.commitRename = failingRename(3);
             }},
    Refusal {"NoVersionRecord", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 // Left at 3.0.2, it would be applied again at every run.
                 PatchBuilder builder(kBase, kVersion, baseFiles());
                 builder.addFile("docs/readme.txt", "changed");
                 builder.modifyFile("bin/program", 12, {{2, "xy"}});
                 t.putPatch(builder);
             }},
    Refusal {"VersionRecordNamesAnotherVersion", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 // At 3.0.9, every later patch would be refused.
                 PatchBuilder builder(kBase, kVersion, baseFiles());
                 builder.addFile("config/version.cfg", "[Main]\nVersion=3.0.9\n");
                 builder.addFile("docs/readme.txt", "changed");
                 t.putPatch(builder);
             }},
    Refusal {"VersionRecordModifiedToNone", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 PatchBuilder builder(kBase, kVersion, baseFiles());
                 builder.modifyFile("config/version.cfg", 5, {{0, "[Main"}});
                 t.putPatch(builder);
             }},
    Refusal {"UnboundPatch", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 // The format before patches named their base: never applied.
                 t.putPatch(PatchMaker::buildPatchFile(Compression::Lzo1x, kVersion, validPatch().unboundPayload()));
             }},
    Refusal {"BaseIsNotTheInstalledVersion", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatch());
                 t.installed = packVersion("3.0.1");
             }},
    Refusal {"BoundToAnotherTargetThanItsHeader", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 PatchBuilder builder(kBase, packVersion("3.0.4"), baseFiles());
                 builder.addFile("docs/readme.txt", "changed");
                 t.putPatch(PatchMaker::buildPatchFile(Compression::Lzo1x, kVersion, builder.payload()));
             }},
    Refusal {"FileIsNotTheBasesFile", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatch());
                 t.folder.write("bin/program", "0123456789ABCDEX"); // same size, other bytes
             }},
    Refusal {"FileHasAnotherSize", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(validPatch());
                 t.folder.write("bin/program", kApplyProgram + "!");
             }},
    Refusal {"ResultIsNotTheAnnouncedFile", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 PatchBuilder builder = newPatch();
                 builder.addFile("docs/readme.txt", "changed");
                 builder.modifyFile("bin/program", 12, {{2, "xy"}},
                                    {16, Sha256::of(kApplyProgram), Sha256::of("01xy456789AC")});
                 t.putPatch(builder);
             }},
    Refusal {"RecordNamesTheJournal", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 PatchBuilder builder = validPatch();
                 builder.addFile(kJournalName, "brivane-update-journal 1\n");
                 t.putPatch(builder);
             }},
    Refusal {"ScriptOfAFailedPatchNeverRuns", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 const std::string script = "echo ran > marker\n";
                 PatchBuilder builder = newPatch();
                 builder.addFile("Special.sh", script);
                 builder.addFile("Special.sh.sig", PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
                 builder.modifyFile("docs/missing.txt", 1, {{0, "x"}}, {});
                 t.putPatch(builder);
             }},
    Refusal {"PatchFileAboveItsCap", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 // A sparse file: refused by its size before it is read.
                 const fs::path patch = t.folder.write(std::string("download/") + kPatchName, validPatchBytes());
                 fs::resize_file(patch, kMaxPatchFileSize + 1);
             }},
    Refusal {"AnnouncedSizeAboveItsCap", [](PatchTest& t, std::string&, std::uint32_t&, PatchApplyOptions&) {
                 t.putPatch(PatchMaker::buildPatchFile(
                     Compression::Lzo1x, kVersion, validPatch().payload(), std::int64_t(kMaxDecompressedSize) + 1));
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// Crashes ------------------------------------------------------------------

constexpr int kCrashed = 77;

struct CrashCase {
    const char* name;
    std::size_t crashAfter; // renames done when the process ends
    bool settlesForward;
};

class PatchCrash : public PatchTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    // Applies the patch in a child process that ends itself, as a
    // crash would (no clean-up of any kind), right after the given rename
    // and the sync of its folder. True when it ended there.
    bool applyAndCrash(std::size_t crashAfter)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            PatchApplyOptions options;
            options.afterRename = [crashAfter](std::size_t done) {
                if (done == crashAfter)
                    ::_exit(kCrashed);
            };
            apply(PatchTestKeys::maker().publicBase64, kVersion, options);
            ::_exit(0);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
            && WEXITSTATUS(status) == kCrashed;
    }

    // Each file of threeFilePatch: its old content, its new one (none: absent).
    const std::map<std::string, std::pair<std::optional<std::string>, std::string>> files {
        {"config/version.cfg", {kVersionFile, kNewVersionFile}},
        {"bin/program", {kApplyProgram, "abc"}},
        {"new/one.txt", {std::nullopt, "1"}},
    };

    std::optional<std::string> content(const std::string& name) const
    {
        if (!fs::exists(folder.path() / name))
            return std::nullopt;
        return readAll(folder.path() / name);
    }
};

TEST_P(PatchCrash, EveryFileOldOrNewThenOneStateAfterTheRestart)
{
    putPatch(threeFilePatch());
    const auto before = treeSnapshot(folder.path());
    ASSERT_TRUE(applyAndCrash(GetParam().crashAfter));

    // At the crash: the renamed files are new, the others old; none missing.
    for (const auto& [name, states] : files) {
        const std::optional<std::string> now = content(name);
        EXPECT_TRUE(now == states.first || now == std::optional<std::string>(states.second)) << name;
    }
    EXPECT_TRUE(fs::exists(folder.path() / kJournalName));

    // The restart of the program settles the journal.
    EXPECT_EQ(finishInterruptedUpdate(folder.path().string()),
              GetParam().settlesForward ? Recovery::RolledForward : Recovery::RolledBack);
    if (GetParam().settlesForward) {
        for (const auto& [name, states] : files)
            EXPECT_EQ(content(name), states.second) << name;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".brivane-", 0), std::string::npos) << entry.path();
        EXPECT_FALSE(fs::exists(folder.path() / kJournalName));
    } else {
        EXPECT_EQ(treeSnapshot(folder.path()), before) << "byte for byte the old folder";
    }
}

INSTANTIATE_TEST_SUITE_P(AfterEachRename, PatchCrash, ::testing::Values(
    CrashCase {"AfterFirstRename", 1, false},
    CrashCase {"AfterSecondRename", 2, false},
    CrashCase {"AfterLastRename", 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripts ------------------------------------------------------------------

TEST_F(PatchTest, SignedScriptRunsAfterTheCommitThenGoes)
{
    const std::string script = "test -f docs/readme.txt && echo ran > marker\n";
    PatchBuilder builder = newPatch();
    builder.addFile("Special.sh", script);
    builder.addFile("Special.sh.sig", PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
    builder.addFile("docs/readme.txt", "new");
    putPatch(builder);
    ASSERT_TRUE(apply());
    EXPECT_EQ(readAll(folder.path() / "marker"), "ran\n");
    EXPECT_FALSE(fs::exists(folder.path() / "Special.sh"));
    EXPECT_FALSE(fs::exists(folder.path() / "Special.sh.sig"));
}

TEST_F(PatchTest, ScriptWithBadSignatureDeletedUnrun)
{
    const std::string script = "echo ran > marker\n";
    for (const std::string& signature :
         {PatchMaker::signBytes(script, PatchTestKeys::stranger().privatePem), PatchMaker::signBytes("other", PatchTestKeys::maker().privatePem),
          std::string()}) {
        PatchBuilder builder = newPatch();
        builder.addFile("Special.sh", script);
        if (!signature.empty())
            builder.addFile("Special.sh.sig", signature);
        putPatch(builder);
        LogCapture log;
        ASSERT_TRUE(apply()) << "the patch itself is sound";
        EXPECT_FALSE(fs::exists(folder.path() / "marker"));
        EXPECT_FALSE(fs::exists(folder.path() / "Special.sh"));
        EXPECT_FALSE(fs::exists(folder.path() / "Special.sh.sig"));
        EXPECT_NE(log.text().find("Special.sh"), std::string::npos);
    }
}

TEST_F(PatchTest, SpecialBatIsAnOrdinaryFile)
{
    PatchBuilder builder = newPatch();
    builder.addFile("Special.bat", "echo ran > marker\n");
    putPatch(builder);
    ASSERT_TRUE(apply());
    EXPECT_FALSE(fs::exists(folder.path() / "marker"));
    EXPECT_EQ(readAll(folder.path() / "Special.bat"), "echo ran > marker\n");
}

TEST_F(PatchTest, LeftOverScriptNotRunByAPatchThatDidNotWriteIt)
{
    const std::string script = "echo ran > marker\n";
    folder.write("Special.sh", script);
    folder.write("Special.sh.sig", PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
    putPatch(validPatch());
    ASSERT_TRUE(apply());
    EXPECT_FALSE(fs::exists(folder.path() / "marker"));
    EXPECT_TRUE(fs::exists(folder.path() / "Special.sh")) << "left for the main program's own check";
}

TEST_F(PatchTest, LeftOverScriptRunsOnlyWhenSignedAndAKeyIsBuiltIn)
{
    const std::string script = "echo ran > marker\n";
    const std::string root = folder.path().string();

    folder.write("Special.sh", script);
    folder.write("Special.sh.sig", PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
    {
        LogCapture log;
        EXPECT_FALSE(runSignedScript(root, std::string()));
        EXPECT_NE(log.text().find(kNoUpdateKeyMessage), std::string::npos) << log.text();
    }
    EXPECT_FALSE(fs::exists(folder.path() / "marker"));
    EXPECT_FALSE(fs::exists(folder.path() / "Special.sh"));
    EXPECT_FALSE(fs::exists(folder.path() / "Special.sh.sig"));

    folder.write("Special.sh", script);
    folder.write("Special.sh.sig", PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
    EXPECT_TRUE(runSignedScript(root, PatchTestKeys::maker().publicBase64));
    EXPECT_EQ(readAll(folder.path() / "marker"), "ran\n");
    EXPECT_FALSE(fs::exists(folder.path() / "Special.sh"));
}

TEST_F(PatchTest, ScriptStillRunningAfterTheWaitIsLeftRunning)
{
    const std::string script = "sleep 1\n";
    folder.write("Special.sh", script);
    folder.write("Special.sh.sig", PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
    EXPECT_TRUE(runSignedScript(folder.path().string(), PatchTestKeys::maker().publicBase64, std::chrono::milliseconds(50)));
    EXPECT_FALSE(fs::exists(folder.path() / "Special.sh"));
}

} // namespace
