/*
 * Opens a folder beneath a fixed root by walking the relative path one name at a time, each opened
 * from the descriptor of the folder before it. A symbolic link on the way is followed only if the
 * folder it opens lies inside the root. Besides the descriptor, openFolder() reports through
 * `reach` whether the path led inside, was missing or must count as outside.
 */
#include "ConfinedFolder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A name with a NUL in it is refused because c_str() would end there, and another name than the
// one checked would be opened.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

} // namespace

ConfinedFolder::ConfinedFolder(const std::string& root)
    : m_root(::open(root.empty() ? "." : root.c_str(), kFolderFlags))
{
    if (m_root.valid())
        m_realRoot = Descriptor::pathOf(m_root.get());
}

bool ConfinedFolder::leadsInside(int fd) const
{
    if (m_realRoot.empty())
        return false;
    const std::string real = Descriptor::pathOf(fd);
    if (real.empty())
        return false;
    // The root "/" is a case of its own, as the test below looks for a slash after the root's
    // length.
    if (m_realRoot == "/" || real == m_realRoot)
        return true;
    // The slash must follow the prefix: with the root /srv/app, /srv/app/data is inside and
    // /srv/application is not.
    return real.size() > m_realRoot.size() && real.compare(0, m_realRoot.size(), m_realRoot) == 0
        && real[m_realRoot.size()] == '/';
}

Descriptor ConfinedFolder::openFolder(const std::string& relative, Reach* reach) const
{
    *reach = Reach::Outside;
    if (!m_root.valid())
        return Descriptor();
    // The walk replaces `current` at each step, so it starts from a duplicate and m_root stays
    // open for later calls.
    Descriptor current(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid())
        return Descriptor();

    if (relative.empty()) {
        *reach = Reach::Inside;
        return current;
    }
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!isPlainName(name))
            return Descriptor(); // "a//b", "a/", "..", "."

        // O_NOFOLLOW makes a link fail here, so that it reaches the separate handling below.
        Descriptor next(::openat(current.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (!next.valid()) {
            // Saved at once, since fstatat() may overwrite errno.
            const int error = errno;
            struct stat info {};
            if (error == ENOENT || ::fstatat(current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (error == ENOENT || errno == ENOENT)
                    *reach = Reach::Missing;
                return Descriptor();
            }
            if (!S_ISLNK(info.st_mode)) {
                // A file where a folder was: nothing of ours lies beneath it.
                if (!S_ISDIR(info.st_mode))
                    *reach = Reach::Missing;
                // A folder that exists but cannot be opened ends here too, and stays Outside
                // rather than Missing.
                return Descriptor();
            }
            // A link: taken only to a folder inside the program folder.
            next = Descriptor(::openat(current.get(), name.c_str(), kFolderFlags));
            if (!next.valid()) {
                if (errno == ENOENT)
                    *reach = Reach::Missing; // a dangling link leads nowhere
                return Descriptor();
            }
            // Checked on the descriptor already open, so a link changed afterwards does not alter
            // which folder was judged.
            if (!leadsInside(next.get()))
                return Descriptor();
        }
        current = std::move(next);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    *reach = Reach::Inside;
    return current;
}

} // namespace Platform
