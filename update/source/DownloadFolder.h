#pragma once

// The program folder's "download" folder as one run of the updater uses it.
// It is reached from the program folder's descriptor (ConfinedSubfolder),
// held open for the whole run, and every file in it is handled by its name
// relative to that descriptor, never following a link: whatever "download"
// is or becomes, nothing outside the program folder is written, replaced or
// removed through it. The update check reaches it the same way.
//
// The folder is shared: the update check keeps its notes and pictures
// there, and the user may keep files there too. A run touches only names of
// its own: files being written carry the prefix ".part-", and the names a
// run gives its downloads are written down (in ".update-downloads") before
// the first of them is put in place. A run that ends removes them; the next
// run removes what a killed one left. Used from the worker thread only.

#include <string>
#include <vector>

#include "ConfinedSubfolder.h"

namespace Updater {

class DownloadFolder {
public:
    // Open; Missing: no "download" (yet); Outside: "download" is a link,
    // wherever it leads (taken as leading out of the program folder);
    // Unusable: something else.
    using State = Platform::ConfinedSubfolder::State;

    // Files being written: ".part-" and a random or a final name.
    static constexpr const char* kPartPrefix = ".part-";
    // The names a run gives its downloads, one a line.
    static constexpr const char* kRecordName = ".update-downloads";

    explicit DownloadFolder(const std::string& programFolder);

    // Opens the folder when it exists.
    State open() { return m_folder.open(); }
    // Opens the folder, making it first when it does not exist.
    State create() { return m_folder.create(); }
    bool isOpen() const { return m_folder.isOpen(); }

    // Whether `name` may name a download: a plain file name that is none of
    // the updater's own names above.
    static bool isDownloadName(const std::string& name);

    // Removes what runs that did not end left: files of the names they
    // wrote down, and ".part-" files. Links go, never what they lead to;
    // folders, the update check's notes and pictures, and every other name
    // stay. Nothing happens unless the folder is open.
    void removeLeftovers();

    // Writes `names` down, with those written down before in this run,
    // before they are used. False when the list cannot be written.
    bool recordNames(const std::vector<std::string>& names);
    // Removes the files of the names this run wrote down, then the list.
    void removeRecorded();

    // A new private file (mode 0600) "<prefix><random>" open for writing;
    // -1 when it cannot be made. Its name goes to `name`.
    int createPart(std::string* name);
    // Gives the file `from` the name `to`, replacing a file of that name.
    bool rename(const std::string& from, const std::string& to) { return m_folder.rename(from, to); }
    // Removes the file (or link) `name`.
    void remove(const std::string& name) { m_folder.remove(name); }
    // Writes `bytes` as `name` through "<prefix><name>", synced, then renamed
    // into place.
    bool writeWhole(const std::string& name, const std::string& bytes);

private:
    Platform::ConfinedSubfolder m_folder;
    std::vector<std::string> m_recorded;
};

} // namespace Updater
