#pragma once

// A folder of one name directly beneath a root folder (the program folder's
// "download"), reached from the root's descriptor through ConfinedFolder and
// held open while the object lives. Every file in it is then handled by its
// name relative to that descriptor, never following a link: whatever the
// folder's name is or becomes (a link out of the root, a folder moved
// away), nothing outside the root is written, replaced or removed through
// it. The name must be a folder itself: a link of that name is never
// followed, wherever it leads.
//
// Failures are told by the results: State for the folder, false or 0 for
// an entry. Used from one thread.

#include <string>
#include <vector>

#include <sys/types.h>

#include "ConfinedFolder.h"

namespace Platform {

class ConfinedSubfolder {
public:
    enum class State {
        Open,     // the folder is open
        Missing,  // there is no entry of that name (yet)
        Outside,  // the name is a link (taken as leading out of the root)
        Unusable, // there is something else of that name, or it cannot be opened
    };

    // `name` is one plain name, no "/".
    ConfinedSubfolder(const std::string& root, const std::string& name);

    // Opens the folder when it exists.
    State open();
    // Opens the folder, making it first when it does not exist (with the
    // mode a new folder gets: rwxrwxrwx less the umask, or the root's
    // default access list).
    State create();
    bool isOpen() const { return m_folder.valid(); }
    // The folder's descriptor; -1 unless it is open.
    int fd() const { return m_folder.get(); }

    // The names in the folder but "." and "..", read through a descriptor
    // of their own (the folder's keeps its place); false when the folder is
    // not open or cannot be read.
    bool names(std::vector<std::string>* names) const;
    // The kind of the entry `name` (the S_IFMT bits of its mode: S_IFREG,
    // S_IFLNK, S_IFDIR...), a link not followed; 0 when there is none.
    mode_t kindOf(const std::string& name) const;
    // Gives the entry `from` the name `to`, replacing a file or link of that
    // name (never what a link leads to).
    bool rename(const std::string& from, const std::string& to);
    // Removes the file or link `name`, never what a link leads to; a folder
    // stays. False when nothing was removed.
    bool remove(const std::string& name);

private:
    ConfinedFolder m_root;
    std::string m_name;
    Descriptor m_folder;
};

} // namespace Platform
