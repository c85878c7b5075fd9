// The desktop's default application for a file type: association files in
// their order, installed entries, the Exec line's quoting and field codes.
#include "DesktopApplication.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using Platform::DesktopApplication;

namespace {

// An Exec line and the words expected from it. The words are compared only where ok is true, so
// failing rows leave them empty.
struct SplitCase {
    const char* name;
    const char* exec;
    bool ok;
    QStringList words;
};

class SplitExec : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitExec, WordsAsTheQuotingRulesSay)
{
    const SplitCase& c = GetParam();
    // Filled beforehand, so that a split which merely appended to the list would fail, even in the
    // row with the empty line.
    QStringList words{QStringLiteral("untouched")};
    EXPECT_EQ(DesktopApplication::splitExec(QString::fromUtf8(c.exec), &words), c.ok);
    if (c.ok) {
        EXPECT_EQ(words, c.words);
    }
}

// Inside quotes a backslash disappears only before a quote, backquote, dollar sign or backslash,
// so "a\xb" keeps its own. Quotes do not end a word: pre"fix suf"fix is the single word "prefix
// suffix". An empty pair of quotes makes an empty word, while runs of blanks make none.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitExec,
    ::testing::Values(
        SplitCase{"Plain", "gimp-2.10 %U", true, {"gimp-2.10", "%U"}},
        SplitCase{"RunsOfBlanks", "  a   b\tc ", true, {"a", "b", "c"}},
        SplitCase{"QuotedProgramWithBlanks", "\"/opt/My Editor/bin/edit\" --new %f", true,
                  {"/opt/My Editor/bin/edit", "--new", "%f"}},
        SplitCase{"EscapesInsideQuotes", R"("a \"b\" \`c\` \$d \\e")", true, {R"(a "b" `c` $d \e)"}},
        SplitCase{"OtherBackslashKept", R"("a\xb")", true, {R"(a\xb)"}},
        SplitCase{"QuotesJoinWithNeighbours", R"(pre"fix suf"fix x)", true, {"prefix suffix", "x"}},
        SplitCase{"EmptyQuotedWord", R"(a "" b)", true, {"a", "", "b"}},
        SplitCase{"UnterminatedQuote", R"(a "b)", false, {}},
        SplitCase{"Empty", "", true, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct ExpandCase {
    const char* name;
    QStringList words;
    QStringList expected; // "FILE" and "URL" stand for the file and its URL
};

class ExpandFieldCodes : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandFieldCodes, TheFileIsOneWord)
{
    // Blanks, quotes, '$' and a '%' in the name: none of it is read as syntax.
    const QString file = QStringLiteral("/tmp/a b/\"x\" $HOME %f's.bmp");
    // Percent-encoded throughout: a blank in the name becomes %20 and the '%' becomes %25.
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QStringList expected;
    // The loop takes each word by value because replace() changes it in place. The file's name
    // does not contain "URL", so the second replacement leaves a filled-in file name alone.
    for (QString word : GetParam().expected)
        expected << word.replace(QLatin1String("FILE"), file).replace(QLatin1String("URL"), url);
    EXPECT_EQ(DesktopApplication::expandFieldCodes(GetParam().words, file), expected);
}

// A word made only of a dropped code, such as %i, disappears, while "-n%k" leaves "-n" and a word
// that was empty from the start stays. The file is passed exactly once: a second file code is
// dropped, and without any file code the file is added at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandFieldCodes,
    ::testing::Values(ExpandCase{"LowerF", {"edit", "%f"}, {"edit", "FILE"}},
                      ExpandCase{"UpperF", {"edit", "%F"}, {"edit", "FILE"}},
                      ExpandCase{"UrlCodes", {"edit", "%U"}, {"edit", "URL"}},
                      ExpandCase{"InsideAWord", {"edit", "--open=%f"}, {"edit", "--open=FILE"}},
                      ExpandCase{"OtherCodesDropped", {"edit", "%i", "%c", "-n%k", "%f"}, {"edit", "-n", "FILE"}},
                      ExpandCase{"OnlyTheFirstFileCode", {"edit", "%f", "%F"}, {"edit", "FILE"}},
                      ExpandCase{"PercentPercent", {"edit", "100%%", "%f"}, {"edit", "100%", "FILE"}},
                      ExpandCase{"NoFileCodeAppendsTheFile", {"edit", "--new"}, {"edit", "--new", "FILE"}},
                      ExpandCase{"EmptyWordKept", {"edit", "", "%f"}, {"edit", "", "FILE"}}),
    [](const ::testing::TestParamInfo<ExpandCase>& info) { return std::string(info.param.name); });

// Temporary configuration and data folders with association files and entries.
class DefaultApplication : public ::testing::Test {
protected:
    // Index 0 plays the user's folder and index 1 the system's; the lookup goes through them in
    // this order. The desktops list stays empty unless a test adds to it.
    void SetUp() override
    {
        places.configDirs << dir("config") << dir("config-system");
        places.dataDirs << dir("data") << dir("data-system");
    }

    QString dir(const char* name)
    {
        const QString path = root.filePath(QLatin1String(name));
        QDir().mkpath(path);
        return path;
    }

    // ASSERT_TRUE can only be used in a function returning void. When it fails it leaves this
    // helper, not the test that called it. The file is closed on return, so the text is on disk
    // before the lookup reads it.
    static void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The exec text goes into the file as it stands, so a test must write the entry format's
    // string escapes itself.
    void entry(const QString& data, const QString& relative, const QByteArray& exec, bool hidden = false)
    {
        write(data + QStringLiteral("/applications/") + relative,
              "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + (hidden ? "\nHidden=true\n" : "\n"));
    }

    // Each test gets a new fixture and so an empty folder, which is deleted with its contents
    // afterwards.
    QTemporaryDir root;
    DesktopApplication::Places places;
};

TEST_F(DefaultApplication, TheUsersDefaultWinsAndMissingEntriesAreSkipped)
{
    // No entry is installed for gone.desktop, so the next id of the same line is taken. It wins
    // over system.desktop, which is installed too but named only in the later list.
    write(places.configDirs[0] + "/mimeapps.list",
          "# mine\n[Default Applications]\nimage/png=viewer.desktop\nimage/bmp=gone.desktop;paint.desktop;\n");
    write(places.configDirs[1] + "/mimeapps.list", "[Default Applications]\nimage/bmp=system.desktop\n");
    entry(places.dataDirs[1], "paint.desktop", "paint %f");
    entry(places.dataDirs[1], "system.desktop", "system %f");
    EXPECT_EQ(DesktopApplication::defaultEntry("image/bmp", places), places.dataDirs[1] + "/applications/paint.desktop");
}

TEST_F(DefaultApplication, DesktopSpecificListComesFirst)
{
    // With this name kde-mimeapps.list is read before the plain mimeapps.list of the same folder,
    // so b.desktop beats a.desktop though both are installed.
    places.desktops << "kde";
    write(places.configDirs[0] + "/mimeapps.list", "[Default Applications]\nimage/bmp=a.desktop\n");
    write(places.configDirs[0] + "/kde-mimeapps.list", "[Default Applications]\nimage/bmp=b.desktop\n");
    entry(places.dataDirs[0], "a.desktop", "a");
    entry(places.dataDirs[0], "b.desktop", "b");
    EXPECT_EQ(DesktopApplication::defaultEntry("image/bmp", places), places.dataDirs[0] + "/applications/b.desktop");
}

TEST_F(DefaultApplication, DataFolderListsAddedAssociationsRemovalsAndSubFolders)
{
    // No default anywhere: the first added association not taken back.
    write(places.dataDirs[0] + "/applications/mimeapps.list",
          "[Removed Associations]\nimage/bmp=first.desktop\n[Added Associations]\nimage/bmp=first.desktop;kde4-second.desktop\n");
    // Installed, so that only the removal can rule it out.
    entry(places.dataDirs[1], "first.desktop", "first");
    // The id kde4-second.desktop names this file: a dash in an id may stand for a folder
    // separator.
    entry(places.dataDirs[1], "kde4/second.desktop", "second");
    EXPECT_EQ(DesktopApplication::defaultEntry("image/bmp", places),
              places.dataDirs[1] + "/applications/kde4/second.desktop");
}

TEST_F(DefaultApplication, NothingForHiddenEntriesUnknownTypesAndPathsAsIds)
{
    // No id on this line may give an entry: one is marked hidden, two are paths instead of ids,
    // and the last has no Exec line.
    write(places.configDirs[0] + "/mimeapps.list",
          "[Default Applications]\nimage/bmp=hidden.desktop;../../evil.desktop;/abs.desktop;noexec.desktop\n");
    entry(places.dataDirs[0], "hidden.desktop", "hidden", true);
    write(places.dataDirs[0] + "/applications/noexec.desktop", "[Desktop Entry]\nName=No\n");
    write(places.dataDirs[0] + "/evil.desktop", "[Desktop Entry]\nExec=evil\n");
    EXPECT_EQ(DesktopApplication::defaultEntry("image/bmp", places), QString());
    EXPECT_EQ(DesktopApplication::defaultEntry("image/gif", places), QString());
    EXPECT_FALSE(DesktopApplication::commandFor("image/bmp", "/tmp/x.bmp", places).isValid());
}

TEST_F(DefaultApplication, CommandFromTheEntryWithStringEscapesAndQuoting)
{
    write(places.configDirs[0] + "/mimeapps.list", "[Default Applications]\nimage/bmp=edit.desktop\n");
    // In the file "\\" is one backslash (string escape), then \" a quote (quoting).
    entry(places.dataDirs[0], "edit.desktop", R"("/opt/My\sEditor/edit" --title "say \\"hi\\"" %i %F)");
    const QString file = QStringLiteral("/tmp/dir with 'quotes\"/v.bmp");
    const DesktopApplication::Command command = DesktopApplication::commandFor("image/bmp", file, places);
    ASSERT_TRUE(command.isValid());
    // The \s in the entry is a string escape for a blank. It is decoded before the line is split,
    // and the quotes then keep the path one word.
    EXPECT_EQ(command.program, QStringLiteral("/opt/My Editor/edit"));
    // %i leaves no argument behind, and the file stays one argument despite its blank and quotes.
    EXPECT_EQ(command.arguments, (QStringList{"--title", "say \"hi\"", file}));
}

TEST_F(DefaultApplication, UnterminatedQuoteGivesNoCommand)
{
    write(places.configDirs[0] + "/mimeapps.list", "[Default Applications]\nimage/bmp=bad.desktop\n");
    // The quote before /opt is never closed, so the line cannot be split and no program may be run
    // from it.
    entry(places.dataDirs[0], "bad.desktop", R"("/opt/edit %f)");
    EXPECT_FALSE(DesktopApplication::commandFor("image/bmp", "/tmp/x.bmp", places).isValid());
}

// A named pipe where an association file should be is passed over at once:
// the editor is looked up without waiting for a writer.
TEST_F(DefaultApplication, APipeForAnAssociationFileIsPassedOver)
{
    // Opening a pipe for reading normally blocks until a writer comes, hence the lookup inside
    // readUnlessStuck(). The pipe takes the place of the user's list, so the answer has to come
    // from the system's.
    const QString pipe = places.configDirs[0] + "/mimeapps.list";
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    write(places.configDirs[1] + "/mimeapps.list", "[Default Applications]\nimage/bmp=system.desktop\n");
    entry(places.dataDirs[0], "system.desktop", "system %f");
    QString found;
    ASSERT_TRUE(
        SpecialFiles::readUnlessStuck(pipe, [&] { found = DesktopApplication::defaultEntry("image/bmp", places); }));
    EXPECT_EQ(found, places.dataDirs[0] + "/applications/system.desktop");
}

TEST(DesktopPlaces, EnvironmentAndDefaults)
{
    // Read before anything is set, in the same order as names below. qgetenv() gives a null array
    // for an unset variable and an empty one for a variable set to nothing; restoring relies on
    // that difference.
    const QByteArray keep[] = {qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_DIRS"), qgetenv("XDG_DATA_HOME"),
                               qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CURRENT_DESKTOP")};
    qputenv("XDG_CONFIG_HOME", "/c");
    // Relative paths are ignored: this list yields /d1 and /d2, and the relative data home below
    // counts as unset, giving .local/share in the home folder. An empty XDG_DATA_DIRS likewise
    // falls back to the two /usr folders.
    qputenv("XDG_CONFIG_DIRS", "/d1:relative:/d2");
    qputenv("XDG_DATA_HOME", "relative");
    qputenv("XDG_DATA_DIRS", "");
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const DesktopApplication::Places places = DesktopApplication::Places::fromEnvironment();
    // EXPECT and not ASSERT, because a failed check must not leave the test before the environment
    // is restored for the tests that follow.
    EXPECT_EQ(places.configDirs, (QStringList{"/c", "/d1", "/d2"}));
    EXPECT_EQ(places.dataDirs, (QStringList{QDir::homePath() + "/.local/share", "/usr/local/share", "/usr/share"}));
    // The names are split at the colon and put in lower case, the form used for the
    // desktop-specific list's file name.
    EXPECT_EQ(places.desktops, (QStringList{"ubuntu", "gnome"}));
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                           "XDG_CURRENT_DESKTOP"};
    for (int i = 0; i < 5; ++i) {
        if (keep[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], keep[i]);
    }
}

} // namespace
