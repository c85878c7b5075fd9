/*
 * Tests which names count as plain library names, what file name a plain one maps to, and what
 * loading gives when there is nothing to load. The names come from a table, and the file name is
 * checked only for plain ones.
 */
#include "DynamicLibrary.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

struct NameCase {
    const char* name;
    const char* given;
    bool plain;
    const char* file; // the platform's file name, for plain names
};

class LibraryNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LibraryNames, MapToThePlatformFileName)
{
    const NameCase& c = GetParam();
    const QString given = QString::fromUtf8(c.given);
    EXPECT_EQ(isPlainLibraryName(given), c.plain);
    if (c.plain) {
        EXPECT_EQ(sharedLibraryFileName(given), QString::fromUtf8(c.file));
    }
}

// Only a lower-case .dll is taken off, so Tone.DLL becomes libTone.DLL.so. Either kind of slash
// makes a name not plain, and so do ".." and an empty name.
const NameCase kNameCases[] = {
    {"dll_suffix", "Quillet.dll", true, "libQuillet.so"},
    {"no_suffix", "Quillet", true, "libQuillet.so"},
    {"upper_case_suffix_is_part_of_the_name", "Tone.DLL", true, "libTone.DLL.so"},
    {"platform_name_stays", "libPelmard.so", true, "libPelmard.so"},
    {"empty", "", false, ""},
    {"parent", "../Quillet.dll", false, ""},
    {"dot_dot", "..", false, ""},
    {"absolute", "/usr/lib/libQuillet.so", false, ""},
    {"folder", "plugins/Tone", false, ""},
    {"backslash", "plugins\\Tone.dll", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LibraryNames, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(LibraryLoading, MissingFileGivesTheLoaderText)
{
    QString error;
    EXPECT_EQ(openLibrary(QStringLiteral("/nonexistent/libNothing.so"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libNothing.so"))) << error.toStdString();
    // A null handle gives a null symbol.
    EXPECT_EQ(librarySymbol(nullptr, "anything"), nullptr);
}

} // namespace
