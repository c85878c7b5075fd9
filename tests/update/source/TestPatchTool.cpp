/*
 * Runs the built patchtool as a separate process and judges it by its exit status, its output and
 * the files it leaves. The first test takes the whole path: make a key, build a patch, sign it,
 * then apply it in this process with the updater's own applyPatchFile. The others give the tool
 * bad arguments, patches that lack the right version record and names that lead out of the folder,
 * and expect a failing status and no patch file. The last test puts the same name rule to
 * PatchBuilder directly, without the tool.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/wait.h>

#include "PatchApplier.h"
#include "PatchBuilder.h"
#include "TempFolder.h"
#include "VersionFile.h"

using namespace Updater;
namespace fs = std::filesystem;

namespace {

// BRIVANE_BIN_DIR is a string literal that the build must define; it names the folder with the
// built tool.
const std::string kTool = std::string(BRIVANE_BIN_DIR) + "/patchtool";

// Runs the tool; its standard output in `out`. Paths are our own temporary
// ones, quoted.
int runTool(const std::string& arguments, std::string* out = nullptr)
{
    const std::string command = "'" + kTool + "' " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char buffer[256];
    // Reads to the end before closing, so that the tool never writes to a closed pipe. A line
    // longer than the buffer arrives in pieces and is joined again.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        text += buffer;
    const int status = ::pclose(pipe);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command goes through a shell, and single quotes keep spaces and backslashes as they are. The
// path itself must not contain a single quote.
std::string quoted(const fs::path& p)
{
    return "'" + p.string() + "'";
}

TEST(PatchTool, KeygenBuildSignMakeAPatchTheUpdaterApplies)
{
    TempFolder maker;
    TempFolder program;
    const fs::path key = maker.path() / "update.key";

    std::string publicKey;
    ASSERT_EQ(runTool("keygen " + quoted(key), &publicKey), 0);
    // The tool ends the key with a line end, which is no part of the base64 text handed to
    // applyPatchFile below.
    while (!publicKey.empty() && publicKey.back() == '\n')
        publicKey.pop_back();
    // 32 bytes make 11 groups of three, the last one padded, and so 44 characters.
    EXPECT_EQ(publicKey.size(), 44u) << "32 bytes in base64";
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(runTool("keygen " + quoted(key)), 0) << "an existing key is never overwritten";

    maker.write("version.cfg", "[Main]\nVersion=3.0.3\n");
    // Each line is a decimal move and the bytes in hex: 7879 is "xy" and 5a is "Z". The line
    // starting with # is skipped.
    maker.write("chunks.txt", "# move bytes\n2 7879\n3 5a\n");
    program.write("config/version.cfg", "[Main]\nVersion=3.0.2\n");
    program.write("bin/program", "0123456789ABCDEF");

    const fs::path patch = program.path() / "download/patch303.bin";
    fs::create_directories(patch.parent_path());
    // One round for each magic word the tool is given for a patch. A round ends with 3.0.3
    // installed, so the old files must be put back before the next build reads them.
    for (const char* magic : {"DUBB", "ZBBB"}) {
        // The installed 3.0.2 is the base folder the tool reads.
        program.write("config/version.cfg", "[Main]\nVersion=3.0.2\n");
        program.write("bin/program", "0123456789ABCDEF");
        ASSERT_EQ(runTool("build " + quoted(patch) + " 3.0.2 3.0.3 " + magic + " " + quoted(program.path())
                          + " add config/version.cfg " + quoted(maker.path() / "version.cfg") + " modify bin/program 12 "
                          + quoted(maker.path() / "chunks.txt")),
                  0);
        EXPECT_EQ(readAll(patch).substr(0, 4), magic);
        // Signing comes after building, because the signature covers the exact bytes of the
        // finished patch; a rebuilt patch needs a new one.
        ASSERT_EQ(runTool("sign " + quoted(key) + " " + quoted(patch)), 0);

        UpdaterState state;
        state.recordRoot = program.path().string();
        state.downloadFolder = patch.parent_path().string();
        ASSERT_TRUE(applyPatchFile("patch303.bin", packVersion("3.0.3"), packVersion("3.0.2"), nullptr, publicKey, state))
            << magic;
        // The first move leads to 2, where "xy" leaves the position at 4; the move of 3 leads to 7
        // for "Z"; then the file is cut from 16 bytes to 12.
        EXPECT_EQ(readAll(program.path() / "bin/program"), "01xy456Z89AB");
        EXPECT_EQ(readLocalVersion((program.path() / "config/version.cfg").string()), packVersion("3.0.3"));
        // Bound to 3.0.2: once 3.0.3 is in, the same patch is refused.
        EXPECT_FALSE(applyPatchFile("patch303.bin", packVersion("3.0.3"), packVersion("3.0.3"), nullptr, publicKey, state));
        // Claims 3.0.2 again, so the version agrees with the binding and the refusal has to come
        // from the contents of the files. The check after it shows that neither refusal touched
        // the program.
        EXPECT_FALSE(applyPatchFile("patch303.bin", packVersion("3.0.3"), packVersion("3.0.2"), nullptr, publicKey, state))
            << "the program file is no longer the one the patch was made for";
        EXPECT_EQ(readAll(program.path() / "bin/program"), "01xy456Z89AB");
    }
}

TEST(PatchTool, RefusesBadInput)
{
    TempFolder maker;
    // The move must be a number, and "x" is none.
    maker.write("bad-chunks.txt", "x 00\n");
    // Three hex digits are one and a half bytes.
    maker.write("odd-chunks.txt", "1 abc\n");
    // The base folder holds only "a", so the "modify b" below has no old contents to start from.
    maker.write("base/a", "base file");
    maker.write("good-chunks.txt", "0 41\n");
    const std::string out = quoted(maker.path() / "p.bin");
    const std::string base = quoted(maker.path() / "base");
    EXPECT_NE(runTool("build " + out + " 1.0.0 three DUBB " + base), 0);
    EXPECT_NE(runTool("build " + out + " none 1.0.1 DUBB " + base), 0);
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 GZIP " + base), 0);
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 DUBB"), 0) << "no base folder";
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 DUBB " + quoted(maker.path() / "nowhere")), 0);
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 DUBB " + base + " add a " + quoted(maker.path() / "missing")), 0);
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 DUBB " + base + " modify a 1 " + quoted(maker.path() / "bad-chunks.txt")), 0);
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 DUBB " + base + " modify a 1 " + quoted(maker.path() / "odd-chunks.txt")), 0);
    EXPECT_NE(runTool("build " + out + " 1.0.0 1.0.1 DUBB " + base + " modify b 1 " + quoted(maker.path() / "good-chunks.txt")), 0)
        << "a modify record needs its file in the base folder";
    EXPECT_NE(runTool("sign " + quoted(maker.path() / "no.key") + " " + out), 0);
    // All the builds above name this one output, so a single look at the end covers them all.
    EXPECT_FALSE(fs::exists(maker.path() / "p.bin"));
    EXPECT_NE(runTool(""), 0);
}

// A patch that does not install the version it makes would be applied again
// at every run, or stop every later one: the tool does not write it.
TEST(PatchTool, RefusesAPatchWithoutTheVersionItMakes)
{
    TempFolder maker;
    maker.write("base/config/version.cfg", "[Main]\nVersion=1.0.0\n");
    maker.write("base/a", "base file");
    maker.write("new-a", "new file");
    maker.write("version-101.cfg", "[Main]\nVersion=1.0.1\n");
    maker.write("version-109.cfg", "[Main]\nVersion=1.0.9\n");
    // A proper version file in form, with a section and a key, but without a Version line.
    maker.write("version-none.cfg", "[Main]\nUpdateURL=http://127.0.0.1/patchlist.cfg\n");
    const fs::path patch = maker.path() / "p.bin";
    // Shared by all the builds of this test, so they differ only in their records and all write to
    // the same path.
    const std::string build = "build " + quoted(patch) + " 1.0.0 1.0.1 ZBBB " + quoted(maker.path() / "base");
    const std::string addA = " add a " + quoted(maker.path() / "new-a");
    EXPECT_NE(runTool(build + addA), 0) << "no version record";
    EXPECT_NE(runTool(build + addA + " add config/version.cfg " + quoted(maker.path() / "version-109.cfg")), 0)
        << "a version record naming another version";
    EXPECT_NE(runTool(build + addA + " add config/version.cfg " + quoted(maker.path() / "version-none.cfg")), 0)
        << "a version record naming none";
    // Must stay ahead of the good build below, which creates this very file.
    EXPECT_FALSE(fs::exists(patch));
    // The same command with the right version file succeeds, which shows that the refusals above
    // come from the version record and not from the rest of the command.
    EXPECT_EQ(runTool(build + addA + " add config/version.cfg " + quoted(maker.path() / "version-101.cfg")), 0);
    EXPECT_TRUE(fs::exists(patch));
}

// A name the updater would refuse when it reads the patch: the tool
// refuses it when it builds, with the same rule, and writes nothing.
struct UnsafeNameCase {
    const char* name;
    const char* record; // "add" or "modify"
    const char* recordName;
};

// GoogleTest finds this by its name and argument type, so it must stay in the namespace of
// UnsafeNameCase. Without it a failure would print the struct as raw bytes, here pointers that
// tell a reader nothing.
void PrintTo(const UnsafeNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class PatchToolUnsafeName : public ::testing::TestWithParam<UnsafeNameCase> {};

TEST_P(PatchToolUnsafeName, RefusedWhenBuilding)
{
    const UnsafeNameCase& c = GetParam();
    TempFolder maker;
    // The base, the new contents, the chunks and the version file are all good, so that a bad name
    // is not hidden behind some other reason to refuse.
    maker.write("base/config/version.cfg", "[Main]\nVersion=1.0.0\n");
    maker.write("base/a", "base file");
    maker.write("evil.txt", "evil");
    maker.write("chunks.txt", "0 41\n");
    maker.write("version-101.cfg", "[Main]\nVersion=1.0.1\n");
    const fs::path patch = maker.path() / "p.bin";
    // The name is quoted for the shell, or the backslashes in "docs\\..\\evil.txt" would be gone
    // before the tool saw them.
    const std::string record = std::string(c.record) == "add"
        ? std::string(" add '") + c.recordName + "' " + quoted(maker.path() / "evil.txt")
        : std::string(" modify '") + c.recordName + "' 1 " + quoted(maker.path() / "chunks.txt");
    // The right version record goes in first, as a patch without it would be refused whatever the
    // name. "../base/a" leads back to a file that exists, so a missing file is not the reason
    // there either.
    EXPECT_NE(runTool("build " + quoted(patch) + " 1.0.0 1.0.1 ZBBB " + quoted(maker.path() / "base")
                      + " add config/version.cfg " + quoted(maker.path() / "version-101.cfg") + record),
              0);
    EXPECT_FALSE(fs::exists(patch));
    // Seen from the base folder, "../evil.txt" is the source file this test wrote itself, so
    // finding that one proves nothing. The check looks for a temporary file beside it instead.
    EXPECT_FALSE(fs::exists(maker.path() / "evil.txt.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Names, PatchToolUnsafeName, ::testing::Values(
    UnsafeNameCase {"AddParent", "add", "../evil.txt"},
    UnsafeNameCase {"AddParentInside", "add", "docs/../../evil.txt"},
    UnsafeNameCase {"AddAbsolute", "add", "/tmp/evil.txt"},
    UnsafeNameCase {"AddBackslash", "add", "docs\\..\\evil.txt"},
    UnsafeNameCase {"AddDrive", "add", "C:evil.txt"},
    UnsafeNameCase {"AddDotSegment", "add", "./evil.txt"},
    UnsafeNameCase {"AddEmptySegment", "add", "docs//evil.txt"},
    UnsafeNameCase {"AddFolderOnly", "add", "docs/"},
    UnsafeNameCase {"ModifyParent", "modify", "../base/a"},
    UnsafeNameCase {"ModifyAbsolute", "modify", "/etc/hostname"}),
    [](const auto& info) { return std::string(info.param.name); });

// The builder behind the tool, for any maker's program that uses it.
TEST(PatchBuilderNames, RefusesWhatTheUpdaterRefuses)
{
    // This reader has contents for whatever name it is asked, so a modify record cannot fail for
    // want of its file; the name alone decides.
    PatchMaker::PatchBuilder builder(packVersion("1.0.0"), packVersion("1.0.1"),
                                     [](const std::string&) { return std::optional<std::string>("base"); });
    EXPECT_THROW(builder.addFile("../evil.txt", "evil"), std::runtime_error);
    EXPECT_THROW(builder.addFile(std::string("a\0b", 3), "evil"), std::runtime_error)
        << "the updater reads a name up to its zero byte";
    EXPECT_THROW(builder.modifyFile("../a", 1, {{0, "x"}}), std::runtime_error);
    // Passing a ModifyCheck of one's own does not get round the name rule.
    EXPECT_THROW(builder.modifyFile("/a", 1, {{0, "x"}}, PatchMaker::ModifyCheck()), std::runtime_error);
    // An ordinary nested name is still taken after the refusals, by the same builder.
    EXPECT_NO_THROW(builder.addFile("docs/readme.txt", "fine"));
}

} // namespace
