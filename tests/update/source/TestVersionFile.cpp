/*
 * Checks version packing, the reading of a version file's [Main] section, the names taken for
 * release notes, the built-in list address and the filtering of a patch list. The packing and
 * patch list suites run from tables of cases, each row holding an input and its expected result.
 * VersionFileTest instead writes real files into a temporary folder, so that the readers go
 * through the file system. Packed numbers tie the parts together: they are what the readers return
 * and what decides which patch entries are newer.
 */
#include <gtest/gtest.h>

#include "PatchList.h"
#include "SpecialFiles.h"
#include "TempFolder.h"
#include "UpdaterState.h"
#include "VersionFile.h"

using namespace Updater;

namespace {

// Builds expected values without calling packVersion: 3.0.2 is 3 * 16777216 + 2 = 50331650.
// Nothing is masked, so fields must be passed already cut: pack(2, 300, 5) would carry a bit of
// 300 into the major field and read as major 3.
constexpr std::uint32_t pack(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    return (a << 24) | (b << 16) | c;
}

struct PackCase {
    const char* name;
    const char* text;
    std::uint32_t packed;
};

class PackVersion : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackVersion, PacksOrGivesZero)
{
    EXPECT_EQ(packVersion(GetParam().text), GetParam().packed);
}

// Major and minor keep 8 bits each and the patch 16, so 300 becomes 300 - 256 = 44 and 70000
// becomes 4464. Text after the third number is ignored, but fewer than three numbers give 0. The
// row names become test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Texts, PackVersion, ::testing::Values(
    PackCase {"Plain", "3.0.2", 50331650u},
    PackCase {"MinorAndMajorFields", "1.2.3", pack(1, 2, 3)},
    PackCase {"MinorCutModulo256", "1.300.5", pack(1, 44, 5)},
    PackCase {"MajorCutModulo256", "257.0.1", pack(1, 0, 1)},
    PackCase {"PatchCutModulo65536", "1.2.70000", pack(1, 2, 70000 - 65536)},
    PackCase {"TrailingTextIgnored", "3.0.2beta", 50331650u},
    PackCase {"LeadingBlanks", "  3.0.2", 50331650u},
    PackCase {"Letters", "abc", 0u},
    PackCase {"TwoNumbers", "3.0", 0u},
    PackCase {"MissingNumber", "3..2", 0u},
    PackCase {"Empty", "", 0u},
    PackCase {"HugeNumberDoesNotOverflow", "99999999999999999999.1.1", pack(255, 1, 1)}), // (10^20 - 1) mod 256 = 255
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackVersion, SameFieldsAfterCuttingCompareEqual)
{
    // 300 and 44 are the same modulo 256, so comparing packed versions cannot tell these two
    // releases apart.
    EXPECT_EQ(packVersion("1.300.5"), packVersion("1.44.5"));
}

class VersionFileTest : public ::testing::Test {
protected:
    // Every call writes under the same name, so the returned path stands for the text written
    // last.
    std::string file(const std::string& text) { return folder.write("config/version.cfg", text).string(); }
    TempFolder folder;
};

TEST_F(VersionFileTest, ReadsVersionOfSectionMain)
{
    // The 9.9.9 of [Other] comes first, so a reader that ignored sections would return the wrong
    // version.
    EXPECT_EQ(readLocalVersion(file("[Other]\nVersion=9.9.9\n[Main]\nUpdateURL=http://h/p\nVersion=3.0.2\n")),
              50331650u);
}

TEST_F(VersionFileTest, NamesMatchWithoutCaseValuesTrimmedAndUnquoted)
{
    // One text joins a comment line, CRLF ends, blanks inside the brackets and around the value,
    // lower-case names and quotes.
    const std::string path = file("; comment\r\n[ main ]\r\n  updateurl =  \"http://example.test/list.cfg\"  \r\n");
    EXPECT_EQ(readVersionConfig("UpdateURL", "default", path), "http://example.test/list.cfg");
}

TEST_F(VersionFileTest, UnknownVersionIsZero)
{
    // A missing file, a missing key, an unreadable value and a key in the wrong section all give
    // the same 0, so a caller cannot learn the cause from it.
    EXPECT_EQ(readLocalVersion((folder.path() / "missing.cfg").string()), 0u);
    EXPECT_EQ(readLocalVersion(file("[Main]\nUpdateURL=http://h/p\n")), 0u);
    EXPECT_EQ(readLocalVersion(file("[Main]\nVersion=abc\n")), 0u);
    EXPECT_EQ(readLocalVersion(file("[Other]\nVersion=3.0.2\n")), 0u);
}

TEST_F(VersionFileTest, MissingKeyGivesDefault)
{
    EXPECT_EQ(readVersionConfig("UpdateURL", "fallback", file("[Main]\nVersion=1.0.0\n")), "fallback");
    EXPECT_EQ(readVersionConfig("UpdateURL", "fallback", (folder.path() / "none.cfg").string()), "fallback");
}

TEST_F(VersionFileTest, ValueCutAt1023Characters)
{
    // The 477 characters over the limit are dropped silently; an overlong value does not fall back
    // to the default.
    const std::string longValue(1500, 'x');
    EXPECT_EQ(readVersionConfig("UpdateURL", "", file("[Main]\nUpdateURL=" + longValue + "\n")),
              std::string(1023, 'x'));
}

// The maker's tool reads a version file's text before it is a file: it must
// read it as the updater reads the file.
TEST_F(VersionFileTest, TextReadAsTheFileIs)
{
    // The file reader's own answer is the expected value, also for texts that hold no full
    // version: "3.0" must give 0 both ways.
    for (const char* text : {"[Main]\nVersion=3.0.2\n", "[Other]\nVersion=9.9.9\n[main]\n version = \"3.0.2\"\r\n",
                             "[Main]\nUpdateURL=http://h/p\n", "", "[Main]\nVersion=3.0\n"})
        EXPECT_EQ(versionOfText(text), readLocalVersion(file(text))) << text;
}

// A named pipe where the version file should be reads as a missing file,
// at once: no writer is waited for.
TEST_F(VersionFileTest, APipeReadsAsAMissingFile)
{
    const std::string path = (folder.path() / "version.cfg").string();
    const QString pipe = QString::fromStdString(path);
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    // Starts at 1 so that a read that never ran cannot pass for the expected 0.
    std::uint32_t version = 1;
    std::string url;
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] {
        version = readLocalVersion(path);
        url = readVersionConfig("UpdateURL", "fallback", path);
    }));
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(url, "fallback");
}

TEST(ReleaseNotesName, OnlyTheCheckNotesAndPictures)
{
    EXPECT_TRUE(isReleaseNotesName("vovevizavi3.0.3.txt"));
    EXPECT_TRUE(isReleaseNotesName("vovevizavi10.20.300.jpg"));
    // The whole name has to match: another ending, two numbers only, text after the version, a
    // temporary file's name, no version and a leading extra letter are each refused.
    for (const char* name : {"vovevizavi3.0.3.bin", "vovevizavi3.0.txt", "vovevizavi3.0.3beta.txt", "p303.bin",
                             ".vovevizavi3.0.3.txt.AbC123", "vovevizavi.txt", "xvovevizavi3.0.3.txt"})
        EXPECT_FALSE(isReleaseNotesName(name)) << name;
    // 302 does not fit 8 bits, so the way back to text must use the full 16-bit patch field.
    EXPECT_EQ(versionText(packVersion("3.0.302")), "3.0.302");
}

TEST(BuiltInPatchList, IsTheServerFollowedByPatchList)
{
    const std::string url = builtInPatchListUrl();
    // Stops the test on a short address, since size() - 14 below would wrap around and substr
    // would throw.
    ASSERT_GT(url.size(), std::string("/patchlist.cfg").size());
    EXPECT_EQ(url.substr(url.size() - 14), "/patchlist.cfg");
    EXPECT_EQ(url.compare(0, 7, "http://"), 0);
}

// parsePatchList ---------------------------------------------------------

struct ListCase {
    const char* name;
    const char* local;
    const char* text;
    // In the order the entries must come out, which is the order of the text and not of the
    // versions.
    std::vector<PatchEntry> kept;
    bool restartMark;
};

class ParsePatchList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ParsePatchList, KeepsNewerEntriesInFileOrder)
{
    const ListCase& c = GetParam();
    UpdaterState state;
    // Starts with a stale entry, so a parser that appended instead of replacing would fail every
    // case.
    std::vector<PatchEntry> list {PatchEntry {1, "left over"}};
    parsePatchList(packVersion(c.local), list, c.text, state);
    // Must stop here on a difference: the loop runs over list and uses the same index in c.kept.
    ASSERT_EQ(list.size(), c.kept.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].version, c.kept[i].version) << i;
        EXPECT_EQ(list[i].url, c.kept[i].url) << i;
    }
    EXPECT_EQ(state.restartMark.load(), c.restartMark);
}

INSTANTIATE_TEST_SUITE_P(Lists, ParsePatchList, ::testing::Values(
    ListCase {"NewerKeptInFileOrder", "3.0.2",
              "3.0.2 http://s/p302.bin - ... ...\n3.0.3 http://s/p303.bin - http://s/n.txt ...\n"
              "3.1.0\thttp://s/p310.bin  -  ...  http://s/pic.jpg\n",
              {{pack(3, 0, 3), "http://s/p303.bin"}, {pack(3, 1, 0), "http://s/p310.bin"}}, false},
    ListCase {"DescendingOrderKept", "1.0.0",
              "2.0.0 http://s/b - ... ... 1.5.0 http://s/a - ... ...",
              {{pack(2, 0, 0), "http://s/b"}, {pack(1, 5, 0), "http://s/a"}}, false},
    ListCase {"RestartMarkEndsTheList", "3.0.2",
              "3.0.3 http://s/p303 -r ... ... 3.0.4 http://s/p304 - ... ...",
              {{pack(3, 0, 3), "http://s/p303"}}, true},
    ListCase {"RestartMarkInsideFlagsToken", "3.0.2",
              "3.0.3 http://s/p303 x-rq ... ... 3.0.4 http://s/p304 - ... ...",
              {{pack(3, 0, 3), "http://s/p303"}}, true},
    ListCase {"RestartMarkOnOlderEntryIgnored", "3.0.2",
              "3.0.1 http://s/p301 -r ... ... 3.0.4 http://s/p304 - ... ...",
              {{pack(3, 0, 4), "http://s/p304"}}, false},
    ListCase {"StrayWordsBetweenEntries", "1.0.0",
              "hello world 1.0.1 http://s/a - ... ... stray 1.0.2 http://s/b - ... ...",
              {{pack(1, 0, 1), "http://s/a"}, {pack(1, 0, 2), "http://s/b"}}, false},
    ListCase {"EntryCutAfterVersion", "1.0.0",
              "1.0.1 http://s/a - ... ... 1.0.2",
              {{pack(1, 0, 1), "http://s/a"}, {pack(1, 0, 2), ""}}, false},
    ListCase {"EqualVersionsKeptAsTheyCome", "1.0.0",
              "1.0.1 http://s/a - ... ... 1.0.1 http://s/b - ... ...",
              {{pack(1, 0, 1), "http://s/a"}, {pack(1, 0, 1), "http://s/b"}}, false},
    ListCase {"NothingNewer", "5.0.0", "1.0.0 http://s/a - ... ...", {}, false},
    ListCase {"EmptyText", "1.0.0", "", {}, false},
    ListCase {"OnlyBlanks", "1.0.0", " \t\r\n ", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
