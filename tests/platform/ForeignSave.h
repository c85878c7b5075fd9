#pragma once

// What the tests of saves over another user's file share: access lists set
// and read by path, the three roads a committed file may take, the users
// who take part (children that take their identities: only root may), what
// each of them may do with a file, a save as one of them, and a shared
// folder for a case on one road.

#include "AccessControlList.h"
#include "TargetFolder.h"
#include "TemporaryTargetFile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ForeignSave {

inline QByteArray bytesOf(const QString& path)
{
    return QFile::encodeName(path);
}

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// Sets the list of that kind on the file or folder at `path`.
inline bool setList(const QString& path, const Platform::AccessControlList& list,
                    Platform::AccessControlList::Kind kind = Platform::AccessControlList::Access)
{
    const int fd = ::open(bytesOf(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool set = list.applyTo(fd, kind);
    ::close(fd);
    return set;
}

inline Platform::AccessControlList accessList(const QString& path)
{
    return Platform::AccessControlList::ofPath(bytesOf(path), Platform::AccessControlList::Access);
}

// Whether the file system of `folder` keeps access lists: tried on a file
// of its own with an entry for "nobody".
inline bool keepsAccessLists(const QString& folder)
{
    using Platform::AccessControlList;
    constexpr unsigned Nobody = 65534;
    const QString probe = QDir(folder).filePath(QStringLiteral(".probe"));
    AccessControlList list = AccessControlList::fromMode(0600);
    list.append(AccessControlList::User, 4, Nobody);
    list.append(AccessControlList::Mask, 4);
    const bool kept = TargetFolder::writeText(probe, "x") && setList(probe, list)
        && accessList(probe).permissions(AccessControlList::User, Nobody) == 4;
    QFile::remove(probe);
    return kept;
}

// The three roads a committed file may take.
enum class Commit { Unnamed, Named, CopiedWhereTheLinkIsRefused };

inline std::string commitName(Commit commit)
{
    switch (commit) {
    case Commit::Unnamed: return "Unnamed";
    case Commit::Named: return "Named";
    case Commit::CopiedWhereTheLinkIsRefused: return "CopiedWhereTheLinkIsRefused";
    }
    return "Unknown";
}

inline void PrintTo(Commit commit, std::ostream* out)
{
    *out << commitName(commit);
}

// Who takes part in a save over another user's file in a shared folder:
// the file's owner, who is not in the file's group (the folder's
// set-group-id bit gave the file the folder's group), the user who saves
// it, a member of the file's group and a stranger; a group the saver is not
// in, one of its members, and a member of both it and the saver's own
// group. Ids nobody on a test machine uses.
struct Identity {
    const char* name;
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

constexpr gid_t SharedGroup = 4340;
constexpr gid_t SaversGroup = 4343;
constexpr gid_t NotSaversGroup = 4346;
const Identity FileOwner{"owner", 4341, 4342, {}};
const Identity Saver{"saver", 4343, SaversGroup, {SharedGroup}};
const Identity Member{"member", 4344, SharedGroup, {}};
const Identity Stranger{"stranger", 4345, 4345, {}};
const Identity OtherMember{"other-member", 4347, NotSaversGroup, {}};
const Identity MemberOfBoth{"member-of-both", 4348, SaversGroup, {NotSaversGroup}};
const Identity Root{"root", 0, 0, {}};

// Runs `task` in a child that has taken the identity `who`: the status the
// child ended with, or -1 where it could not take the identity or did not
// end by itself. Only root may take another identity.
inline int statusAs(const Identity& who, const std::function<int()>& task)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setgid(who.gid) != 0
            || ::setuid(who.uid) != 0)
            ::_exit(255);
        ::_exit(task());
    }
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// Whether `task` succeeded as the user `who`.
inline bool asUser(const Identity& who, const std::function<bool()>& task)
{
    return statusAs(who, [&] { return task() ? 0 : 1; }) == 0;
}

// What each of `people` may do with the file, as "owner rw member -w
// stranger --": one child for each tries both.
inline std::string accessOf(const QString& path, std::initializer_list<const Identity*> people)
{
    const QByteArray file = bytesOf(path);
    auto mayOpen = [&file](int flags) {
        const int fd = ::open(file.constData(), flags | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 && ::close(fd) == 0;
    };
    std::string access;
    for (const Identity* who : people) {
        const int ways = statusAs(*who, [&] { return (mayOpen(O_RDONLY) ? 1 : 0) | (mayOpen(O_WRONLY) ? 2 : 0); });
        access += std::string(access.empty() ? "" : " ") + who->name + ' ';
        access += ways < 0 ? "??" : std::string(1, ways & 1 ? 'r' : '-') + (ways & 2 ? 'w' : '-');
    }
    return access;
}

struct SaveOutcome {
    bool saved = false;
    QString error;
};

// Saves "new" over `target` as the user `who`, with the failure's text.
inline SaveOutcome saveAs(const Identity& who, const QString& target)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {false, QStringLiteral("no pipe")};
    SaveOutcome outcome;
    outcome.saved = asUser(who, [&] {
        Platform::TemporaryTargetFile file(target);
        const bool saved = file.valid() && file.write("new") && file.commit();
        const QByteArray error = file.errorString().toUtf8();
        return ::write(channel[1], error.constData(), size_t(error.size())) == ssize_t(error.size()) && saved;
    });
    ::close(channel[1]);
    char text[256];
    ssize_t n;
    QByteArray error;
    while ((n = ::read(channel[0], text, sizeof text)) > 0)
        error.append(text, int(n));
    ::close(channel[0]);
    outcome.error = QString::fromUtf8(error);
    return outcome;
}

// An owner whom the user database knows: "daemon", on every Debian system.
inline bool knownOwner(Identity* owner)
{
    const struct passwd* entry = ::getpwnam("daemon");
    if (entry == nullptr)
        return false;
    std::vector<gid_t> groups(64);
    int n = int(groups.size());
    if (::getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &n) < 0)
        return false;
    groups.resize(size_t(n));
    *owner = Identity{"owner", entry->pw_uid, entry->pw_gid, groups};
    return true;
}

// A folder every user may make and rename files in, for a case on one
// commit road, with access lists on temporary files refused as the case
// asks (`listsRefusedWith`, an errno: EOPNOTSUPP as on a file system that
// keeps none, ENOSPC as on a full one); the hooks are lifted when it goes.
class SharedFolder {
public:
    SharedFolder(Commit commit, int listsRefusedWith)
        : m_road(commit == Commit::Named ? TargetFolder::Road::Named : TargetFolder::Road::Unnamed)
    {
        if (commit == Commit::CopiedWhereTheLinkIsRefused)
            Platform::TemporaryTargetFile::setLinkRefusedForTests(EPERM);
        Platform::TemporaryTargetFile::setAccessListsRefusedForTests(listsRefusedWith);
    }
    ~SharedFolder()
    {
        Platform::TemporaryTargetFile::setLinkRefusedForTests(0);
        Platform::TemporaryTargetFile::setAccessListsRefusedForTests(0);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    // Why saves as other users cannot be tried here; empty when they can.
    std::string unavailable() const
    {
        const std::string where = "the file system of " + m_folder.path().toStdString();
        if (!m_folder.isValid())
            return "no temporary folder";
        if (!isRoot())
            return "only root may take the identities of the owner and the saver";
        if (!m_road.available)
            return where + " has no unnamed files";
        if (!keepsAccessLists(m_folder.path()))
            return where + " keeps no access lists";
        if (::chmod(bytesOf(m_folder.path()).constData(), 0777) != 0)
            return "the folder cannot be shared";
        return {};
    }
    QString path() const { return m_folder.path(); }
    QString target() const { return m_folder.filePath("picture.jpg"); }

private:
    TargetFolder::RoadChoice m_road;
    QTemporaryDir m_folder;
};

} // namespace ForeignSave
