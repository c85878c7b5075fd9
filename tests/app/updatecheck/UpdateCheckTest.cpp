// The check for newer versions in a program folder of its own, against the
// loopback server: what it records and downloads, what it refuses, where
// its files may go, the update script, the start-up thread and reading the
// record back.
#include "PatchTestKeys.h"
#include "UpdateCheck.h"

#include "CaseName.h"
#include "LocalPatchList.h"
#include "LoopbackHttpServer.h"
#include "MessageCapture.h"
#include "PatchList.h"
#include "SpecialFiles.h"
#include "TemporaryTargetFile.h"
#include "TreeSnapshot.h"
#include "UpdateSettings.h"
#include "UpdateSigner.h"
#include "UpdaterLauncher.h"
#include "UserSettings.h"
#include "checkUpdateThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

using Reply = LoopbackHttpServer::Reply;
using Ms = std::chrono::milliseconds;

namespace {

// A temporary program folder, deleted with the object. Only config exists at first; download is
// left out so that a test can see whether the check makes it.
class ProgramFolder
{
public:
    // The version file and the recorded list both go here, and std::ofstream does not create
    // missing folders.
    ProgramFolder() { QDir(m_dir.path()).mkpath(QStringLiteral("config")); }

    std::string path() const { return m_dir.path().toStdString(); }
    QString qpath() const { return m_dir.path(); }
    std::string file(const std::string& relative) const { return path() + "/" + relative; }
    // Follows links, so a link that leads to nothing counts as absent. Tests that must see the
    // link itself use kindAt().
    bool exists(const std::string& relative) const { return QFileInfo::exists(QString::fromStdString(file(relative))); }

    // Replaces the whole file. The folder it lies in must exist already, so tests that write below
    // download make that folder first.
    void write(const std::string& relative, const std::string& bytes) const
    {
        std::ofstream out(file(relative), std::ios::binary);
        out << bytes;
    }
    // A missing file reads as an empty string, the same as an empty one.
    std::string read(const std::string& relative) const
    {
        std::ifstream in(file(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes the two values the check starts from: the installed version and the address of the
    // list. Any earlier version file is overwritten.
    void setVersion(const std::string& version, const std::string& listUrl) const
    {
        write("config/version.cfg", "[Main]\nVersion=" + version + "\nUpdateURL=" + listUrl + "\n");
    }

private:
    QTemporaryDir m_dir;
};

// Three dots fill the place of a file that is not there, in the served list as well as in the
// recorded one.
std::string noNotes() { return "..."; }

// Fixture for whole runs of the check. A test builds list lines with entry(), publishes them with
// serveList(), which also writes the version file, then calls check() and looks at the program
// folder and at the requests the server saw.
class UpdateCheckTest : public ::testing::Test
{
protected:
    // One server entry with its notes and picture served under their names.
    std::string entry(const std::string& version, bool withPicture = true)
    {
        // The check takes notes and pictures only under this pattern of prefix, version and
        // extension; the tests further down show other names being left out.
        const std::string notes = "/notes/vovevizavi" + version + ".txt";
        const std::string picture = "/pictures/vovevizavi" + version + ".jpg";
        server.setReply(notes, Reply::ok("Notes of " + version));
        server.setReply(picture, Reply::ok("JPEG " + version));
        // One line of the list: version, patch address, a "-", notes address, picture address. The
        // patch address has no reply set on the server, because the check records a version
        // without fetching its patch.
        return version + " " + server.url("/p/" + version + ".bin") + " - " + server.url(notes) + " "
            + (withPicture ? server.url(picture) : noNotes()) + "\n";
    }

    // The maker's public key is the one a left-over update script must be signed for;
    // UpdateScriptTest below covers that side.
    int check() { return UpdateCheck::checkForUpdates("vovevizavi", folder.path(), PatchTestKeys::maker().publicBase64); }

    // The installed version is always 3.0.2 here. In the tests that use this, 3.0.1 and 3.0.2 are
    // therefore not newer and 3.0.3 is the first that is.
    void serveList(const std::string& list)
    {
        server.setReply("/patchlist.cfg", Reply::ok(list));
        folder.setVersion("3.0.2", server.url("/patchlist.cfg"));
    }

    LoopbackHttpServer server;
    ProgramFolder folder;
};

TEST_F(UpdateCheckTest, AscendingListRecordsEveryNewerVersionAndTheNewestsFiles)
{
    // 3.0.1 is below the installed 3.0.2 and drops out. Both newer versions are recorded, but only
    // 3.0.4, the last, gets its files; 3.0.3 gets dots although its files are served.
    serveList(entry("3.0.1") + entry("3.0.3") + entry("3.0.4"));
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"),
              "3.0.3\n...\n...\n"
              "3.0.4\n./download/vovevizavi3.0.4.txt\n./download/vovevizavi3.0.4.jpg\n");
    EXPECT_EQ(folder.read("download/vovevizavi3.0.4.txt"), "Notes of 3.0.4");
    EXPECT_EQ(folder.read("download/vovevizavi3.0.4.jpg"), "JPEG 3.0.4");
    EXPECT_FALSE(folder.exists("download/vovevizavi3.0.3.txt"));
    EXPECT_FALSE(folder.exists("download/vovevizavi3.0.1.txt"));
    // The dot at the end makes the search match file names such as vovevizavi3.0.3.txt and
    // 3.0.3.bin.
    for (const std::string& request : server.requests())
        EXPECT_EQ(request.find("3.0.3."), std::string::npos) << "nothing fetched for an older version";
}

TEST_F(UpdateCheckTest, FiftyVersionsFetchTwoFilesAndReplaceOlderOnes)
{
    // Left by earlier checks: an older version's files, and a foreign file.
    QDir(folder.qpath()).mkpath(QStringLiteral("download"));
    // Files under the check's own name pattern for an older version, which must be gone
    // afterwards. The p303.bin below does not fit the pattern and must stay.
    folder.write("download/vovevizavi3.0.3.txt", std::string(100000, 'n'));
    folder.write("download/vovevizavi3.0.3.jpg", std::string(100000, 'j'));
    folder.write("download/p303.bin", "not the check's");
    std::string list;
    // Runs from 3.0.3 to 3.0.52: fifty versions, all newer than the installed one.
    for (int i = 3; i < 53; ++i) {
        const std::string version = "3.0." + std::to_string(i);
        server.setReply("/notes/vovevizavi" + version + ".txt", Reply::ok(std::string(300000, 'n')));
        server.setReply("/pictures/vovevizavi" + version + ".jpg", Reply::ok(std::string(300000, 'j')));
        list += version + " " + server.url("/p/" + version + ".bin") + " - " + server.url("/notes/vovevizavi" + version + ".txt")
            + " " + server.url("/pictures/vovevizavi" + version + ".jpg") + "\n";
    }
    serveList(list);
    ASSERT_EQ(check(), UpdateCheck::Check::Found);

    // The versions one run of Update takes; the newest of them has its files.
    const std::string newest = "3.0." + std::to_string(2 + Updater::kMaxPatchesPerRun);
    std::string expected;
    // Stops one short of the newest version, whose record with real file names is added after the
    // loop.
    for (std::size_t i = 3; i < 2 + Updater::kMaxPatchesPerRun; ++i)
        expected += "3.0." + std::to_string(i) + "\n...\n...\n";
    expected += newest + "\n./download/vovevizavi" + newest + ".txt\n./download/vovevizavi" + newest + ".jpg\n";
    EXPECT_EQ(folder.read("config/patchlist.cfg"), expected);
    EXPECT_EQ(server.requests().size(), 3u) << "the list, one notes file, one picture";
    const QStringList left = QDir(folder.qpath() + "/download").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList {QStringLiteral("p303.bin"), QString::fromStdString("vovevizavi" + newest + ".jpg"),
                                  QString::fromStdString("vovevizavi" + newest + ".txt")}));
}

TEST_F(UpdateCheckTest, FilesAboveTheirCapsAreNotKept)
{
    const std::string notes = "/notes/vovevizavi3.0.3.txt";
    const std::string picture = "/pictures/vovevizavi3.0.3.jpg";
    // The two files break their caps in different ways: the notes really send one byte too many,
    // while the picture sends a short body under a declared length one byte above its cap.
    server.setReply(notes, Reply::ok(std::string(UpdateCheck::kMaxNotesBytes + 1, 'n')));
    Reply bigPicture = Reply::ok("small body, big promise");
    bigPicture.length = Reply::Length::Given;
    bigPicture.givenLength = UpdateCheck::kMaxPictureBytes + 1;
    server.setReply(picture, bigPicture);
    serveList("3.0.3 " + server.url("/p.bin") + " - " + server.url(notes) + " " + server.url(picture) + "\n");
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"), "3.0.3\n...\n...\n");
    // entryList() is also empty for a folder that does not exist, so this holds whether or not the
    // check made the folder.
    EXPECT_TRUE(QDir(folder.qpath() + "/download").entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateCheckTest, DescendingListRecordsOnlyItsFirst)
{
    // 3.0.3 is newer than the installed 3.0.2 but comes after a higher version, and such an entry
    // is not recorded.
    serveList(entry("3.0.4") + entry("3.0.3"));
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"),
              "3.0.4\n./download/vovevizavi3.0.4.txt\n./download/vovevizavi3.0.4.jpg\n");
}

TEST_F(UpdateCheckTest, NotesUnderAnotherNameOrFailingAreNotRecorded)
{
    // Really served, so fetching it would succeed and leave a file for the checks below to find.
    server.setReply("/notes/readme.txt", Reply::ok("other"));
    // The patch field is just "p", not an address, and both versions are still recorded.
    const std::string list = "3.0.3 p - " + server.url("/notes/readme.txt") + " ...\n"
        + "3.0.4 p - " + server.url("/notes/vovevizavi3.0.4.txt") + " " + server.url("/gone/vovevizavi3.0.4.jpg") + "\n";
    serveList(list); // neither 3.0.4 file is served: both answer 404
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"), "3.0.3\n...\n...\n3.0.4\n...\n...\n");
    EXPECT_FALSE(folder.exists("download/readme.txt"));
    EXPECT_FALSE(folder.exists("download/vovevizavi3.0.3.txt"));
    EXPECT_FALSE(folder.exists("download/vovevizavi3.0.4.txt")) << "a failed download writes nothing";
    for (const std::string& request : server.requests())
        EXPECT_EQ(request.find("readme"), std::string::npos) << "a foreign name is not fetched";
}

TEST_F(UpdateCheckTest, NotesThatCannotBeWrittenAreNotRecorded)
{
    serveList(entry("3.0.3"));
    // A folder under the notes' name keeps the file from being written. The picture is still kept,
    // since the two are recorded independently of each other.
    QDir(folder.qpath()).mkpath(QStringLiteral("download/vovevizavi3.0.3.txt"));
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"), "3.0.3\n...\n./download/vovevizavi3.0.3.jpg\n");
}

TEST_F(UpdateCheckTest, TokensThatAreNotPlainVersionsAreSkipped)
{
    const std::string foreign = server.url("/notes/x");
    // Read as 9.9.9, either odd token would be the highest version and take the place of 3.0.3.
    // The record and the count of two files show that both lines were passed over.
    serveList("9.9.9x p - " + foreign + " " + foreign + "\n../9.9.9 p - " + foreign + " " + foreign + "\n"
              + entry("3.0.3"));
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"),
              "3.0.3\n./download/vovevizavi3.0.3.txt\n./download/vovevizavi3.0.3.jpg\n");
    EXPECT_EQ(QDir(folder.qpath() + "/download").entryList(QDir::Files).size(), 2);
}

TEST_F(UpdateCheckTest, NothingNewerLeavesTheListAlone)
{
    folder.write("config/patchlist.cfg", "earlier\n");
    // The highest version offered equals the installed one, which does not count as newer.
    serveList(entry("3.0.1") + entry("3.0.2"));
    EXPECT_EQ(check(), UpdateCheck::Check::NothingNew);
    EXPECT_EQ(folder.read("config/patchlist.cfg"), "earlier\n");
    // The download folder is not made until there is a version to fetch files for.
    EXPECT_FALSE(folder.exists("download"));
}

TEST_F(UpdateCheckTest, UnreachableListIsNoAnswerNotNothingNew)
{
    // A list that did not come says nothing about newer versions.
    folder.setVersion("3.0.2", server.url("/missing.cfg"));
    EXPECT_EQ(check(), UpdateCheck::Check::NoAnswer);
    EXPECT_FALSE(folder.exists("config/patchlist.cfg"));
}

TEST_F(UpdateCheckTest, UnwritableListAnswersNothingNew)
{
    serveList(entry("3.0.3"));
    // A folder at the list's name makes writing it impossible. 3.0.3 was found but could not be
    // recorded, and the answer is then the same as when nothing newer exists.
    QDir(folder.qpath()).mkpath(QStringLiteral("config/patchlist.cfg"));
    EXPECT_EQ(check(), UpdateCheck::Check::NothingNew);
}

TEST_F(UpdateCheckTest, VersionFileProblems)
{
    serveList(entry("3.0.3"));
    // serveList() has just written this file, so it has to be removed after that call.
    QFile::remove(folder.qpath() + "/config/version.cfg");
    EXPECT_EQ(check(), UpdateCheck::Check::NoVersionFile);
    // Version 0.0.0 is answered just like a file without a Version line, the case that follows.
    folder.setVersion("0.0.0", server.url("/patchlist.cfg"));
    EXPECT_EQ(check(), UpdateCheck::Check::NoInstalledVersion);
    folder.write("config/version.cfg", "[Main]\nUpdateURL=" + server.url("/patchlist.cfg") + "\n");
    EXPECT_EQ(check(), UpdateCheck::Check::NoInstalledVersion);
    // The server keeps its requests over all three runs, so this shows that none of them got as
    // far as asking for the list.
    EXPECT_TRUE(server.requests().empty());
}

// A named pipe where the version file should be is no version file, told
// at once.
TEST_F(UpdateCheckTest, APipeForTheVersionFileIsNoVersionFile)
{
    serveList(entry("3.0.3"));
    const QString version = folder.qpath() + "/config/version.cfg";
    // serveList() wrote a regular version file, which must go before a pipe can take its name.
    ASSERT_TRUE(QFile::remove(version));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, version));
    int result = -1;
    // Opening a pipe for reading normally waits until someone writes to it, and nobody does here.
    // The helper's answer is asserted first, because the result means something only if the check
    // came back.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(version, [&] { result = check(); }));
    EXPECT_EQ(result, UpdateCheck::Check::NoVersionFile);
    EXPECT_TRUE(server.requests().empty());
}

// The download folder is the program folder's own. Beside it lies a folder
// of someone else's holding files of the names the check writes and
// removes; whatever "download" or a name in it leads to, that folder stays
// as it was, byte for byte.
namespace {

namespace fs = std::filesystem;

// What the list holds after a check that finds just 3.0.4, with both files kept and with neither
// kept.
const char* const kRecordedFiles = "3.0.4\n./download/vovevizavi3.0.4.txt\n./download/vovevizavi3.0.4.jpg\n";
const char* const kRecordedNone = "3.0.4\n...\n...\n";

// The kind of the entry at `path`, a link not followed; 0 when there is none.
mode_t kindAt(const fs::path& path)
{
    struct stat status {};
    // Masking with S_IFMT leaves only the type: a regular file of mode 0644 gives S_IFREG. The
    // result is 0 when lstat fails for another reason too.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// The folder that must not change. Its 3.0.4 names are those a check would overwrite if it
// followed a link, and its 3.0.3 names are those it would remove.
class OthersFolder
{
public:
    OthersFolder()
    {
        // Each file's text includes its own name, so a swapped or rewritten file shows up in a
        // snapshot.
        for (const char* name : {"vovevizavi3.0.4.txt", "vovevizavi3.0.4.jpg", "vovevizavi3.0.3.txt",
                                 "vovevizavi3.0.3.jpg"})
            std::ofstream(path() / name, std::ios::binary) << "someone else's " << name;
    }
    fs::path path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

struct DownloadCase {
    const char* name;
    // Called once both folders exist and before the version file is written. It sets up whatever
    // lies at "download" or inside it.
    std::function<void(const fs::path& program, const fs::path& others)> arrange;
    // Where the notes and picture are written, relative to the program
    // folder; null when nothing may be written and they are recorded "...".
    const char* keptIn;
    const char* warning; // part of the warning the check gives; null for none
};

// GoogleTest prints a parameter through this function; without it a failing case would be shown as
// raw bytes.
void PrintTo(const DownloadCase& c, std::ostream* out)
{
    *out << c.name;
}

// The first rows change what "download" itself is, the last three put links inside a real download
// folder. In each row exactly one of the last two fields is set: either the files are kept, or
// there is a warning.
const DownloadCase downloadCases[] = {
    {"MissingFolderIsMade", [](const fs::path&, const fs::path&) {}, "download", nullptr},
    {"FolderLinkedOutside",
     [](const fs::path& program, const fs::path& others) {
         fs::create_directory_symlink(others, program / "download");
     },
     nullptr, "leads out of the program folder"},
    {"FolderLinkedOutsideThroughALinkInside",
     [](const fs::path& program, const fs::path& others) {
         fs::create_directory_symlink(others, program / "hop");
         // "hop" is resolved from the folder the link lies in, so download leads to hop and hop
         // leads outside. Looking only at the first link's target would find a name inside the
         // program folder.
         fs::create_directory_symlink("hop", program / "download");
     },
     nullptr, "leads out of the program folder"},
    {"FolderLinkedUpAndOut",
     [](const fs::path& program, const fs::path& others) {
         // Works because both temporary folders are made side by side in the system's temporary
         // folder, so going up one level and down again reaches the other.
         fs::create_directory_symlink(fs::path("..") / others.filename(), program / "download");
     },
     nullptr, "leads out of the program folder"},
    // The program never makes the name a link: one that stays inside is
    // taken as leading out too, since the files it leads to need not be
    // the check's to replace or remove.
    {"FolderLinkedToAFolderInside",
     [](const fs::path& program, const fs::path&) {
         fs::create_directory(program / "notes");
         std::ofstream(program / "notes" / "vovevizavi3.0.3.txt") << "older notes";
         fs::create_directory_symlink("notes", program / "download");
     },
     nullptr, "leads out of the program folder"},
    {"FolderLinkedToTheConfigFolder",
     [](const fs::path& program, const fs::path&) {
         // Of these two names a check that went through the link would remove the first as older
         // notes and overwrite the second with the new picture.
         std::ofstream(program / "config" / "vovevizavi3.0.3.txt") << "a file of the name older notes have";
         std::ofstream(program / "config" / "vovevizavi3.0.4.jpg") << "a file of the new picture's name";
         fs::create_directory_symlink("config", program / "download");
     },
     nullptr, "leads out of the program folder"},
    {"FolderLinkedToNothing",
     [](const fs::path& program, const fs::path& others) {
         // The target does not exist. Creating folders through this link would make "made" in the
         // other folder, which the snapshot comparison would show.
         fs::create_symlink(others / "made", program / "download");
     },
     nullptr, "leads out of the program folder"},
    {"FolderIsAFile",
     [](const fs::path& program, const fs::path&) { std::ofstream(program / "download") << "not a folder"; },
     nullptr, "cannot be made or opened"},
    {"NotesNameLinkedToAFileOutside",
     [](const fs::path& program, const fs::path& others) {
         fs::create_directory(program / "download");
         // The name already leads to a file outside. The new notes must replace the link with a
         // regular file, not be written through it.
         fs::create_symlink(others / "vovevizavi3.0.4.txt", program / "download" / "vovevizavi3.0.4.txt");
     },
     "download", nullptr},
    {"PictureNameLinkedToNothingOutside",
     [](const fs::path& program, const fs::path& others) {
         fs::create_directory(program / "download");
         // Writing through this link would create made.jpg in the other folder.
         fs::create_symlink(others / "made.jpg", program / "download" / "vovevizavi3.0.4.jpg");
     },
     "download", nullptr},
    {"OlderNotesLinkedToFilesOutside",
     [](const fs::path& program, const fs::path& others) {
         fs::create_directory(program / "download");
         // Cleaning up older files must remove these two links and leave the files they lead to.
         fs::create_symlink(others / "vovevizavi3.0.3.txt", program / "download" / "vovevizavi3.0.3.txt");
         fs::create_symlink(others / "vovevizavi3.0.3.jpg", program / "download" / "vovevizavi3.0.3.jpg");
     },
     "download", nullptr},
};

class DownloadFolderCase : public UpdateCheckTest, public ::testing::WithParamInterface<DownloadCase> {};

} // namespace

// The newest version's notes and picture land in the download folder only
// when it lies inside the program folder, as regular files whatever links
// their names were; otherwise nothing is fetched, written or removed, the
// list records "..." for both and the check still finds the version.
TEST_P(DownloadFolderCase, FilesStayInsideTheProgramFolder)
{
    const DownloadCase& c = GetParam();
    OthersFolder others;
    const fs::path program = folder.path();
    c.arrange(program, others.path());
    // Taken after the case is arranged, so that only changes made by the check itself count.
    const auto othersBefore = treeSnapshot(others.path());
    // Where nothing is kept, the program folder changes only by the list the
    // check records.
    auto programNow = [&program] {
        auto tree = treeSnapshot(program);
        // The recorded list is the one change allowed when nothing is kept. It is taken out of
        // both snapshots so that the rest can be compared as a whole.
        tree.erase("config/patchlist.cfg");
        return tree;
    };
    // Has to come before the snapshot below, because it writes the version file into the program
    // folder.
    serveList(entry("3.0.4"));
    const auto programBefore = programNow();

    MessageCapture warnings;
    ASSERT_EQ(check(), UpdateCheck::Check::Found);

    EXPECT_EQ(treeSnapshot(others.path()), othersBefore) << "someone else's folder changed";
    EXPECT_EQ(folder.read("config/patchlist.cfg"), c.keptIn ? kRecordedFiles : kRecordedNone);
    if (c.keptIn) {
        const fs::path kept = program / c.keptIn;
        // Looks at the entry itself, so a link left in place fails even if it leads to the right
        // contents.
        EXPECT_EQ(kindAt(kept / "vovevizavi3.0.4.txt"), mode_t(S_IFREG));
        EXPECT_EQ(kindAt(kept / "vovevizavi3.0.4.jpg"), mode_t(S_IFREG));
        EXPECT_EQ(folder.read("download/vovevizavi3.0.4.txt"), "Notes of 3.0.4");
        EXPECT_EQ(folder.read("download/vovevizavi3.0.4.jpg"), "JPEG 3.0.4");
        EXPECT_EQ(kindAt(kept / "vovevizavi3.0.3.txt"), mode_t(0)) << "older notes go";
        EXPECT_EQ(kindAt(kept / "vovevizavi3.0.3.jpg"), mode_t(0));
    } else {
        EXPECT_EQ(server.requests().size(), 1u) << "only the list is fetched";
        EXPECT_EQ(programNow(), programBefore) << "nothing written or removed in the program folder";
    }
    const QString said = warnings.messages().join(QStringLiteral("\n"));
    if (c.warning) {
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.warning))) << said.toStdString();
    } else {
        // When the files are kept the check must give no message at all, even where it replaced or
        // removed links.
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFolderCase, ::testing::ValuesIn(downloadCases), caseName<DownloadCase>);

namespace {

// An entry an earlier check may have left beside the newest version's
// files, and whether the check removes it.
enum class Kind { File, Folder, LinkToAFileOutside, LinkToNothing, Pipe };

// One entry placed in the download folder under the given name, what it is, and whether it must be
// gone after the check.
struct OldEntryCase {
    const char* name;
    const char* entry;
    Kind kind;
    bool removed;
};

void PrintTo(const OldEntryCase& c, std::ostream* out)
{
    *out << c.name;
}

// An entry goes only if its name is the prefix, a plain version and .txt or .jpg, and it is also a
// regular file or a link. Each row that stays breaks one of these conditions.
const OldEntryCase oldEntryCases[] = {
    {"OlderNotes", "vovevizavi3.0.3.txt", Kind::File, true},
    {"OlderPicture", "vovevizavi3.0.3.jpg", Kind::File, true},
    // A link of the check's own name goes itself; what it leads to stays.
    {"OlderNotesLinkedOutside", "vovevizavi3.0.3.txt", Kind::LinkToAFileOutside, true},
    {"OlderPictureLinkedToNothing", "vovevizavi3.0.3.jpg", Kind::LinkToNothing, true},
    {"FolderOfAnOlderNotesName", "vovevizavi3.0.3.txt", Kind::Folder, false},
    {"PipeOfAnOlderPictureName", "vovevizavi3.0.3.jpg", Kind::Pipe, false},
    {"AnotherExtension", "vovevizavi3.0.3.png", Kind::File, false},
    {"NotAPlainVersion", "vovevizavi3.0.3x.txt", Kind::File, false},
    {"AnotherPrefix", "other3.0.3.txt", Kind::File, false},
    {"HiddenName", ".vovevizavi3.0.3.txt", Kind::File, false},
};

class OldEntryCaseTest : public UpdateCheckTest, public ::testing::WithParamInterface<OldEntryCase> {};

} // namespace

TEST_P(OldEntryCaseTest, OnlyFilesAndLinksOfTheChecksOwnNamesGo)
{
    const OldEntryCase& c = GetParam();
    OthersFolder others;
    const fs::path download = folder.path() + "/download";
    // The folder has to exist before the check so that the entry can be put into it.
    fs::create_directory(download);
    const fs::path left = download / c.entry;
    switch (c.kind) {
    case Kind::File:
        std::ofstream(left) << "left";
        break;
    case Kind::Folder:
        fs::create_directory(left);
        std::ofstream(left / "inside.txt") << "kept";
        break;
    case Kind::LinkToAFileOutside:
        // The other folder holds a file of this same name, so removing the target in place of the
        // link would show in its snapshot.
        fs::create_symlink(others.path() / c.entry, left);
        break;
    case Kind::LinkToNothing:
        fs::create_symlink(others.path() / "none", left);
        break;
    case Kind::Pipe:
        // Nobody writes to this pipe, so a check that opened it for reading would wait.
        ASSERT_EQ(::mkfifo(left.c_str(), 0644), 0);
        break;
    }
    const auto othersBefore = treeSnapshot(others.path());
    serveList(entry("3.0.4"));
    ASSERT_EQ(check(), UpdateCheck::Check::Found);
    // Asks for the entry itself without following it. An ordinary existence test would call the
    // link to nothing absent from the start, and its row would pass even if the link stayed.
    EXPECT_EQ(kindAt(left) == 0, c.removed);
    EXPECT_EQ(treeSnapshot(others.path()), othersBefore);
    // Whatever was left behind, the new version's files are fetched and recorded as usual.
    EXPECT_EQ(folder.read("config/patchlist.cfg"), kRecordedFiles);
}

INSTANTIATE_TEST_SUITE_P(Cases, OldEntryCaseTest, ::testing::ValuesIn(oldEntryCases), caseName<OldEntryCase>);

namespace {

// A disk that fails the notes' writes part way (the helper's room of
// temporary files for tests): the small list still fits, the notes and
// picture (1000 bytes each) do not.
struct DiskCase {
    const char* name;
    int error; // what the write past the room fails with
};

void PrintTo(const DiskCase& c, std::ostream* out)
{
    *out << c.name;
}

// Both errors must end alike, so the outcome does not depend on why a write failed.
const DiskCase diskCases[] = {
    {"DiskFullMidFile", ENOSPC},
    {"InputOutputErrorMidFile", EIO},
};

// The list without files is 14 bytes ("3.0.4" and its line end make 6, each line of dots 4), and
// even with both file names it would be 68. Both fit in 100; a file of 1000 bytes does not.
constexpr qint64 kRoomForTheList = 100;

class DiskCaseTest : public UpdateCheckTest, public ::testing::WithParamInterface<DiskCase> {};

} // namespace

// A failed write records "...", keeps the earlier file of that name and
// leaves nothing beside it.
TEST_P(DiskCaseTest, NothingHalfWrittenIsLeft)
{
    QDir(folder.qpath()).mkpath(QStringLiteral("download"));
    folder.write("download/vovevizavi3.0.4.txt", "earlier notes");
    serveList(entry("3.0.4"));
    // These replies replace the short ones that entry() has just set, so they must come after it;
    // the short texts would fit in the room.
    server.setReply("/notes/vovevizavi3.0.4.txt", Reply::ok(std::string(1000, 'n')));
    server.setReply("/pictures/vovevizavi3.0.4.jpg", Reply::ok(std::string(1000, 'j')));
    Platform::TemporaryTargetFile::setRoomForTests(kRoomForTheList, GetParam().error);
    const int result = check();
    // The room is a setting for the whole process. It is taken back before the first assertion,
    // since a failing ASSERT leaves the test and would pass the limit on to later ones.
    Platform::TemporaryTargetFile::setRoomForTests(-1);
    ASSERT_EQ(result, UpdateCheck::Check::Found);
    EXPECT_EQ(folder.read("config/patchlist.cfg"), kRecordedNone);
    EXPECT_EQ(folder.read("download/vovevizavi3.0.4.txt"), "earlier notes");
    // Hidden and system entries are listed too, so a left-over temporary file would be seen even
    // under a hidden name.
    const QStringList left = QDir(folder.qpath() + "/download")
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList {QStringLiteral("vovevizavi3.0.4.txt")});
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskCaseTest, ::testing::ValuesIn(diskCases), caseName<DiskCase>);

// New notes get what a new file of the user gets: rw-rw-rw- less the umask.
TEST_F(UpdateCheckTest, NewNotesTakeTheUmask)
{
    serveList(entry("3.0.4"));
    // The umask belongs to the whole process, so it is restored before any ASSERT can leave the
    // test.
    const mode_t previous = ::umask(027);
    const int result = check();
    ::umask(previous);
    ASSERT_EQ(result, UpdateCheck::Check::Found);
    for (const char* name : {"download/vovevizavi3.0.4.txt", "download/vovevizavi3.0.4.jpg"}) {
        struct stat status {};
        ASSERT_EQ(::lstat(folder.file(name).c_str(), &status), 0) << name;
        // 0666 without the bits of 027 is 0640: the group loses writing and others lose
        // everything. The mask 07777 also covers the set-id and sticky bits, which must be clear.
        EXPECT_EQ(status.st_mode & 07777, 0640u) << name;
    }
}

TEST(UpdateCheckNames, PlainVersionsAndReplaceAll)
{
    EXPECT_TRUE(UpdateCheck::isPlainVersion("3.0.3"));
    EXPECT_TRUE(UpdateCheck::isPlainVersion("10.20.30000"));
    // A plain version is exactly three numbers joined by two dots. The bad ones have extra text,
    // too few or too many parts, an empty part, a sign, or nothing at all.
    for (const char* bad : {"1.2.3x", "../1.2.3", "1.2", "1.2.3.4", "1..3", ".1.2", "1.2.", "+1.2.3", "1.2.-3", ""})
        EXPECT_FALSE(UpdateCheck::isPlainVersion(bad)) << bad;
    std::string path = "./download/a";
    UpdateCheck::replaceAll(path, "/", "\\");
    EXPECT_EQ(path, ".\\download\\a");
    std::string twice = "aaa";
    // Each of the three letters becomes two, which gives six. A search that resumed at the start
    // of its own replacement would keep finding "a" and never end.
    UpdateCheck::replaceAll(twice, "a", "aa");
    EXPECT_EQ(twice, "aaaaaa") << "goes on after each replacement";
}

// The script a patch may leave: run only with a good signature, removed always.
class UpdateScriptTest : public ::testing::Test
{
protected:
    // An empty signature stands for an unsigned script: no .sig file is written at all.
    void leaveScript(const std::string& signature)
    {
        folder.write("Special.sh", script);
        if (!signature.empty())
            folder.write("Special.sh.sig", signature);
    }
    // The script names its marker without a path, so the marker appears here only if the script
    // ran with the program folder as its working directory.
    bool ran() const { return folder.exists("ran.marker"); }

    ProgramFolder folder;
    // Signatures are made over exactly these bytes, line end included.
    const std::string script = "echo done > ran.marker\n";
};

TEST_F(UpdateScriptTest, SignedScriptRunsAndIsDeleted)
{
    leaveScript(PatchMaker::signBytes(script, PatchTestKeys::maker().privatePem));
    // No version file exists in this fixture and the return value is not looked at: the script is
    // dealt with even when there is no version to check.
    UpdateCheck::checkForUpdates("vovevizavi", folder.path(), PatchTestKeys::maker().publicBase64);
    EXPECT_TRUE(ran());
    EXPECT_FALSE(folder.exists("Special.sh"));
    EXPECT_FALSE(folder.exists("Special.sh.sig"));
}

TEST_F(UpdateScriptTest, UnsignedOrWronglySignedScriptIsDeletedUnrun)
{
    // Three reasons not to run it: no signature, a good signature from another key, and the
    // maker's own signature over a text that is one character longer.
    for (const std::string& signature : {std::string(), PatchMaker::signBytes(script, PatchTestKeys::stranger().privatePem),
                                         PatchMaker::signBytes(script + "#", PatchTestKeys::maker().privatePem)}) {
        leaveScript(signature);
        UpdateCheck::checkForUpdates("vovevizavi", folder.path(), PatchTestKeys::maker().publicBase64);
        EXPECT_FALSE(ran());
        EXPECT_FALSE(folder.exists("Special.sh"));
        EXPECT_FALSE(folder.exists("Special.sh.sig"));
    }
}

// The start-up thread and bNeedUpdate32 (the tests' own settings store).
class CheckThreadTest : public UpdateCheckTest
{
protected:
    // The mark is kept in the settings file, so one written by an earlier test must not be read as
    // this test's result.
    void SetUp() override { QFile::remove(UserSettings::filePath()); }

    // Invalid until the mark is first written, which is how the tests see that the thread wrote
    // nothing.
    QVariant needUpdate() const
    {
        const auto settings = UserSettings::open();
        return settings->value(QStringLiteral("veverudarevaro/bNeedUpdate32"));
    }

    int runThread()
    {
        // The folder and key are set before start(), because the check begins as soon as the
        // thread runs. The result is read after wait(), when the check has ended.
        checkUpdateThread thread(QStringLiteral("vovevizavi"));
        thread.setProgramFolder(folder.path());
        thread.setPublicKey(PatchTestKeys::maker().publicBase64);
        thread.start();
        thread.wait();
        return thread.result();
    }
};

TEST_F(CheckThreadTest, WritesTheMarkOnlyWhenSomethingWasFound)
{
    serveList(entry("3.0.1"));
    EXPECT_EQ(runThread(), UpdateCheck::Check::NothingNew);
    EXPECT_FALSE(needUpdate().isValid()) << "nothing written";
    // Stores false first, so the true read below can only come from the thread.
    UpdateSettings::setNeedUpdate(false);
    serveList(entry("3.0.3"));
    EXPECT_EQ(runThread(), UpdateCheck::Check::Found);
    EXPECT_EQ(needUpdate(), QVariant(true));
    QFile::remove(folder.qpath() + "/config/version.cfg");
    // The previous run left true. It is set back to false so that a run that ends without an
    // answer can be seen to leave the mark alone.
    UpdateSettings::setNeedUpdate(false);
    EXPECT_EQ(runThread(), UpdateCheck::Check::NoVersionFile);
    EXPECT_EQ(needUpdate().toBool(), false);
}

TEST_F(CheckThreadTest, DestroyingTheThreadEndsAHangingCheck)
{
    // The server takes the request but holds its answer back for 60 seconds, so the check is left
    // waiting for the list.
    server.setReply("/patchlist.cfg", Reply::scripted({{Ms(60000), ""}}));
    folder.setVersion("3.0.2", server.url("/patchlist.cfg"));
    const auto start = std::chrono::steady_clock::now();
    {
        // Lives in its own block: leaving the block destroys the thread while its check is still
        // waiting, and that is the step being timed.
        checkUpdateThread thread(QStringLiteral("vovevizavi"));
        thread.setProgramFolder(folder.path());
        thread.start();
        // Waits up to 1000 times 10 ms, about ten seconds, for the request to arrive. Destroying
        // the thread earlier could end it before the check had begun to wait.
        for (int i = 0; i < 1000 && server.requests().empty(); ++i)
            std::this_thread::sleep_for(Ms(10));
        ASSERT_FALSE(server.requests().empty()) << "the check never asked";
    }
    // The clock also covers the wait for the request. Staying under 4 seconds shows that the check
    // was cut short, not that its own 5 second limit ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "not the list's 5 s budget";
    EXPECT_FALSE(needUpdate().isValid());
    EXPECT_FALSE(folder.exists("config/patchlist.cfg"));
}

// Reading the record back for the notice.
class LocalListTest : public ::testing::Test
{
protected:
    // Writes the installed version, then reads the record with it. Only versions above the
    // installed one come back, so a test can read the same list again with another version.
    QList<UpdateRecord> read(const std::string& installed)
    {
        folder.setVersion(installed, "http://127.0.0.1/patchlist.cfg");
        QList<UpdateRecord> records;
        readPatchList(records, folder.qpath());
        return records;
    }

    ProgramFolder folder;
    // Built from folder, so it must be declared after it: members are initialised in the order of
    // their declaration.
    const QByteArray base = QFile::encodeName(folder.qpath());
};

TEST_F(LocalListTest, NewerRecordsInFileOrder)
{
    folder.write("config/patchlist.cfg",
                 "3.0.3\n./download/vovevizavi3.0.3.txt\n./download/vovevizavi3.0.3.jpg\n"
                 "3.0.4\n./download/vovevizavi3.0.4.txt\n...\n");
    const QList<UpdateRecord> two = read("3.0.2");
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].version, "3.0.3");
    // The list's "./download/..." comes back as a full path under the program folder. The file was
    // never created here, so a missing file does not cost the record its path.
    EXPECT_EQ(two[0].notes, base + "/download/vovevizavi3.0.3.txt");
    EXPECT_EQ(two[0].picture, base + "/download/vovevizavi3.0.3.jpg");
    EXPECT_EQ(two[1].version, "3.0.4");
    EXPECT_TRUE(two[1].picture.isEmpty()) << "\"...\" is no picture";

    // With 3.0.3 installed the same list gives only 3.0.4.
    const QList<UpdateRecord> one = read("3.0.3");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].version, "3.0.4");
}

TEST_F(LocalListTest, PicturesOtherThanTheChecksOwnAreDropped)
{
    // Three pictures that do not fit their record: one named for another version, one outside the
    // download folder, and one with more text after the extension. The versions are still
    // returned, only without a picture.
    folder.write("config/patchlist.cfg",
                 "3.0.3\n...\n./download/vovevizavi3.0.4.jpg\n"
                 "3.0.4\n...\n/etc/x.jpg\n"
                 "3.0.5\n...\n./download/vovevizavi3.0.5.jpg);x\n");
    const QList<UpdateRecord> records = read("3.0.2");
    ASSERT_EQ(records.size(), 3);
    for (const UpdateRecord& record : records) {
        EXPECT_TRUE(record.picture.isEmpty()) << record.version.constData();
        EXPECT_TRUE(record.notes.isEmpty());
    }
}

TEST_F(LocalListTest, MissingListGivesNothing)
{
    EXPECT_TRUE(read("3.0.2").isEmpty());
}

// A named pipe at the list's name, a picture's or a notes file's is read as
// nothing, at once: the notice shows no list, its default picture, no notes.
struct PipeInRecordCase {
    std::string name;
    const char* pipe; // in the program folder
    // How many records come back: none when the list itself is the pipe, otherwise the one
    // written.
    int records;
    bool picture; // the record keeps its picture
};

void PrintTo(const PipeInRecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class PipeInRecord : public LocalListTest, public ::testing::WithParamInterface<PipeInRecordCase> {};

TEST_P(PipeInRecord, IsReadAsNothing)
{
    const PipeInRecordCase& c = GetParam();
    ASSERT_TRUE(QDir(folder.qpath()).mkpath(QStringLiteral("download")));
    folder.write("config/patchlist.cfg", "3.0.3\n./download/vovevizavi3.0.3.txt\n./download/vovevizavi3.0.3.jpg\n");
    const QString pipe = QString::fromStdString(folder.file(c.pipe));
    // In the first case this removes the list just written so that the pipe can take its name. In
    // the other two there is no file yet and nothing happens.
    QFile::remove(pipe);
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    QList<UpdateRecord> records;
    // Starts with a text so that the empty value at the end proves the reading below took place.
    QString notes = QStringLiteral("unread");
    // Both the record and the notes are read inside the guarded call, so waiting at the pipe in
    // either of them is noticed.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] {
        records = read("3.0.2");
        notes = records.isEmpty() ? QString() : readTextFile(QString::fromLocal8Bit(records[0].notes));
    }));
    ASSERT_EQ(records.size(), c.records);
    if (!records.isEmpty()) {
        EXPECT_EQ(records[0].picture.isEmpty(), !c.picture);
    }
    // Holds in each case for its own reason: without a list there is no record, in the picture
    // case the notes file does not exist, and in the last case it is the pipe.
    EXPECT_TRUE(notes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, PipeInRecord,
                         ::testing::Values(PipeInRecordCase{"List", "config/patchlist.cfg", 0, false},
                                           PipeInRecordCase{"Picture", "download/vovevizavi3.0.3.jpg", 1, false},
                                           PipeInRecordCase{"Notes", "download/vovevizavi3.0.3.txt", 1, true}),
                         caseName<PipeInRecordCase>);

TEST(UpdaterStart, StartsTheProgramDetachedWithoutArguments)
{
    QTemporaryDir dir;
    const QString stub = dir.path() + "/Update";
    const QString marker = dir.path() + "/started";
    {
        // The block closes the file before it is started: its text is then written out, and Linux
        // refuses to run a file that is still open for writing.
        QFile file(stub);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The stub notes its number of arguments and its real working directory. It writes to a
        // .tmp name and then renames it, so the loop below never finds a marker that is only half
        // written.
        file.write(QStringLiteral("#!/bin/sh\necho \"$# $(pwd -P)\" > \"%1.tmp\" && mv \"%1.tmp\" \"%1\"\n").arg(marker).toLocal8Bit());
    }
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(startUpdater(stub));
    // A detached program cannot be waited for, so its marker is looked for every 10 ms, for about
    // ten seconds at most.
    for (int i = 0; i < 1000 && !QFileInfo::exists(marker); ++i)
        std::this_thread::sleep_for(Ms(10));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the stub never ran";
    const QString line = QString::fromLocal8Bit(file.readAll()).trimmed();
    // "0" means no arguments. pwd -P prints the path with links resolved, so the program folder is
    // compared in its canonical form.
    EXPECT_EQ(line, QStringLiteral("0 ") + QDir(QString::fromStdString(UpdateCheck::programFolder())).canonicalPath());
    EXPECT_FALSE(startUpdater(dir.path() + "/missing"));
}

} // namespace
