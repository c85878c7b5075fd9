#include "ConfinedSubfolder.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

ConfinedSubfolder::ConfinedSubfolder(const std::string& root, const std::string& name)
    : m_root(root)
    , m_name(name)
{
}

ConfinedSubfolder::State ConfinedSubfolder::open()
{
    if (m_folder.valid())
        return State::Open;
    if (!m_root.valid() || m_name.empty() || m_name == "." || m_name == ".."
        || m_name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return State::Unusable;
    // Only a plain folder: the program never makes the name a link, so a
    // link there is someone else's doing, whether it leads out of the root or
    // to a folder inside it whose files a run would then take for its own
    // (a link to "config" would have a run remove the version file).
    Descriptor folder(
        ::openat(m_root.fd(), m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (folder.valid()) {
        m_folder = std::move(folder);
        return State::Open;
    }
    struct stat info {};
    if (::fstatat(m_root.fd(), m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? State::Missing : State::Unusable;
    return S_ISLNK(info.st_mode) ? State::Outside : State::Unusable;
}

ConfinedSubfolder::State ConfinedSubfolder::create()
{
    const State state = open();
    if (state != State::Missing)
        return state;
    // mkdirat makes no folder through a link that takes the name meanwhile.
    if (::mkdirat(m_root.fd(), m_name.c_str(), 0777) != 0 && errno != EEXIST)
        return State::Unusable;
    const State made = open();
    return made == State::Missing ? State::Unusable : made;
}

bool ConfinedSubfolder::names(std::vector<std::string>* names) const
{
    names->clear();
    if (!m_folder.valid())
        return false;
    const int listingFd = ::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0)
            ::close(listingFd);
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(listing);
    return true;
}

mode_t ConfinedSubfolder::kindOf(const std::string& name) const
{
    struct stat info {};
    if (!m_folder.valid() || ::fstatat(m_folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

bool ConfinedSubfolder::rename(const std::string& from, const std::string& to)
{
    return m_folder.valid() && ::renameat(m_folder.get(), from.c_str(), m_folder.get(), to.c_str()) == 0;
}

bool ConfinedSubfolder::remove(const std::string& name)
{
    return m_folder.valid() && ::unlinkat(m_folder.get(), name.c_str(), 0) == 0;
}

} // namespace Platform
