// A folder of one name beneath a root, reached without leaving the root: a
// link of that name is never followed, wherever it leads, and once open the
// folder is used through its descriptor, whatever its name becomes. A
// folder elsewhere, holding files, stands for someone else's: it must stay
// as it was, byte for byte.

#include "CaseName.h"
#include "ConfinedSubfolder.h"
#include "TreeSnapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Platform::ConfinedSubfolder;
using State = ConfinedSubfolder::State;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A root (the program folder) and a folder outside it with files of its own.
struct Folders {
    Folders()
    {
        writeFile(outside() / "theirs.txt", "someone else's");
        fs::create_directory(outside() / "kept");
    }
    fs::path root() const { return rootDir.path().toStdString(); }
    fs::path outside() const { return outsideDir.path().toStdString(); }
    fs::path download() const { return root() / "download"; }

    QTemporaryDir rootDir;
    QTemporaryDir outsideDir;
};

struct OpenCase {
    const char* name;
    std::function<void(const Folders&)> arrange;
    State opened;  // what open() says
    State created; // what create() says after it
};

void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

const OpenCase openCases[] = {
    {"Missing", [](const Folders&) {}, State::Missing, State::Open},
    {"Folder", [](const Folders& f) { fs::create_directory(f.download()); }, State::Open, State::Open},
    // A link is never followed, even to a folder inside the root.
    {"LinkToAFolderInside",
     [](const Folders& f) {
         fs::create_directory(f.root() / "elsewhere");
         fs::create_directory_symlink("elsewhere", f.download());
     },
     State::Outside, State::Outside},
    {"LinkToAFolderOutside", [](const Folders& f) { fs::create_directory_symlink(f.outside(), f.download()); },
     State::Outside, State::Outside},
    {"RelativeLinkUpAndOut",
     [](const Folders& f) {
         fs::create_directory_symlink(fs::path("..") / f.outside().filename(), f.download());
     },
     State::Outside, State::Outside},
    {"LinkToALinkInsideThatLeadsOut",
     [](const Folders& f) {
         fs::create_directory_symlink(f.outside(), f.root() / "hop");
         fs::create_directory_symlink("hop", f.download());
     },
     State::Outside, State::Outside},
    // Nothing is made where a dangling link points.
    {"LinkToNothingOutside", [](const Folders& f) { fs::create_symlink(f.outside() / "made", f.download()); },
     State::Outside, State::Outside},
    {"File", [](const Folders& f) { writeFile(f.download(), "a file"); }, State::Unusable, State::Unusable},
};

class SubfolderOpening : public ::testing::TestWithParam<OpenCase> {};

} // namespace

// open() tells what the name is; create() makes only a missing folder,
// inside the root, and leaves the outside folder as it was.
TEST_P(SubfolderOpening, StateAndNothingOutsideTouched)
{
    const OpenCase& c = GetParam();
    Folders folders;
    ASSERT_TRUE(folders.rootDir.isValid() && folders.outsideDir.isValid());
    c.arrange(folders);
    const auto outsideBefore = treeSnapshot(folders.outside());

    ConfinedSubfolder first(folders.root(), "download");
    EXPECT_EQ(first.open(), c.opened);
    EXPECT_EQ(first.isOpen(), c.opened == State::Open);
    ConfinedSubfolder second(folders.root(), "download");
    EXPECT_EQ(second.create(), c.created);
    EXPECT_EQ(second.isOpen(), c.created == State::Open);
    EXPECT_EQ(second.fd() >= 0, c.created == State::Open);

    EXPECT_EQ(treeSnapshot(folders.outside()), outsideBefore);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.outside() / "made")));
    if (c.created == State::Open) {
        EXPECT_TRUE(fs::is_directory(folders.download()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SubfolderOpening, ::testing::ValuesIn(openCases), caseName<OpenCase>);

// A folder that create() makes gets what mkdir(1) would make: rwxrwxrwx
// less the umask.
TEST(SubfolderCreation, AMissingFolderGetsTheModeOfANewFolder)
{
    Folders folders;
    const mode_t previous = ::umask(027);
    ConfinedSubfolder folder(folders.root(), "download");
    const State state = folder.create();
    ::umask(previous);
    ASSERT_EQ(state, State::Open);
    struct stat status {};
    ASSERT_EQ(::lstat(folders.download().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0750u);
}

// Names of more than one step are refused: the folder is one name beneath
// the root.
TEST(SubfolderCreation, OnlyOnePlainNameIsTaken)
{
    Folders folders;
    fs::create_directories(folders.root() / "a" / "b");
    for (const char* name : {"a/b", "", ".", ".."}) {
        ConfinedSubfolder folder(folders.root(), name);
        EXPECT_EQ(folder.create(), State::Unusable) << name;
    }
}

// What the open folder holds, and what removing and renaming in it do: a
// link goes itself, never what it leads to; a folder stays.
TEST(SubfolderEntries, KindsRemovalAndRenaming)
{
    Folders folders;
    fs::create_directory(folders.download());
    writeFile(folders.download() / "file.txt", "mine");
    fs::create_symlink(folders.outside() / "theirs.txt", folders.download() / "link.txt");
    fs::create_directory(folders.download() / "folder.txt");
    const auto outsideBefore = treeSnapshot(folders.outside());

    ConfinedSubfolder folder(folders.root(), "download");
    ASSERT_EQ(folder.open(), State::Open);
    std::vector<std::string> names;
    ASSERT_TRUE(folder.names(&names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file.txt", "folder.txt", "link.txt"}));
    EXPECT_EQ(folder.kindOf("file.txt"), mode_t(S_IFREG));
    EXPECT_EQ(folder.kindOf("link.txt"), mode_t(S_IFLNK));
    EXPECT_EQ(folder.kindOf("folder.txt"), mode_t(S_IFDIR));
    EXPECT_EQ(folder.kindOf("none.txt"), mode_t(0));

    EXPECT_TRUE(folder.rename("file.txt", "link.txt")) << "a link of the new name is replaced";
    EXPECT_TRUE(folder.remove("link.txt"));
    EXPECT_FALSE(folder.remove("folder.txt"));
    EXPECT_FALSE(folder.remove("none.txt"));
    ASSERT_TRUE(folder.names(&names));
    EXPECT_EQ(names, (std::vector<std::string>{"folder.txt"}));
    EXPECT_EQ(treeSnapshot(folders.outside()), outsideBefore);
}

// Once open, the folder is the one held: a name that is then moved away
// and replaced by a link out of the root leads nothing there.
TEST(SubfolderEntries, TheHeldFolderIsUsedWhateverItsNameBecomes)
{
    Folders folders;
    fs::create_directory(folders.download());
    writeFile(folders.download() / "old.txt", "mine");
    writeFile(folders.outside() / "old.txt", "theirs");
    ConfinedSubfolder folder(folders.root(), "download");
    ASSERT_EQ(folder.open(), State::Open);

    fs::rename(folders.download(), folders.root() / "moved");
    fs::create_directory_symlink(folders.outside(), folders.download());
    const auto outsideBefore = treeSnapshot(folders.outside());

    EXPECT_EQ(folder.kindOf("theirs.txt"), mode_t(0));
    EXPECT_TRUE(folder.remove("old.txt"));
    EXPECT_EQ(treeSnapshot(folders.outside()), outsideBefore);
    EXPECT_FALSE(fs::exists(folders.root() / "moved" / "old.txt"));
}
