#pragma once

// A root folder (the program folder) opened once, and the folders beneath
// it reached from its descriptor one name at a time. A name that is a link
// is followed only when the folder it leads to lies inside the root, so
// nothing reached through this class lies outside it, whatever links the
// folder holds or gains. Files are then handled by their last name relative
// to the descriptor of their folder (unlinkat, renameat, openat with
// O_NOFOLLOW), which never follows a link either. Used from one thread.

#include <string>

#include "Descriptor.h"

namespace Platform {

class ConfinedFolder {
public:
    // Where a relative folder name leads.
    enum class Reach {
        Inside,  // an existing folder inside the root
        Missing, // a name on the way does not exist (nothing there to act on)
        Outside, // a name on the way is not a plain name, not a folder, or leads out
    };

    explicit ConfinedFolder(const std::string& root);

    bool valid() const { return m_root.valid(); }
    int fd() const { return m_root.get(); }

    // The folder `relative` ("" for the root, names joined by "/"); not
    // valid unless `reach` says Inside.
    Descriptor openFolder(const std::string& relative, Reach* reach) const;

private:
    bool leadsInside(int fd) const;

    Descriptor m_root;
    std::string m_realRoot; // empty when /proc cannot say: no link is followed then
};

} // namespace Platform
