#pragma once

// The check for newer versions that every start of the program runs in the
// background (and the Help menu's command runs at once): the post-update
// script, the installed version, the server's patch list, and the newer
// versions (at most Updater::kMaxPatchesPerRun) recorded in the local list
// "config/patchlist.cfg" (three lines an entry: version, notes path or
// "...", picture path or "..."). Only the newest recorded version gets its
// release notes and picture fetched into "download/"; the notes and
// pictures of other versions that earlier checks fetched are removed.
// "download/" is used only inside the program folder (a link to a folder
// elsewhere is not followed, nor a link at a file's name): where it leads
// out, nothing is fetched into it or removed from it, the files are
// recorded as "...", and a warning says why.

#include <atomic>
#include <cstddef>
#include <string>

#include "VersionFile.h"

namespace UpdateCheck {

// The name prefix of downloaded notes and pictures ("<prefix><version>.txt");
// Update keeps these files when it empties the download folder.
inline const char* const kNamePrefix = Updater::kReleaseNotesPrefix;

// Files of the program folder.
inline const char* const kVersionFile = "config/version.cfg";
inline const char* const kLocalListFile = "config/patchlist.cfg";
inline const char* const kDownloadFolder = "download";
// How the local list names a downloaded file: "./download/<name>".
inline const char* const kRecordedDownloadPrefix = "./download/";

// Results of checkForUpdates.
namespace Check {
constexpr int NothingNew = 0;          // also: the local list could not be recorded
constexpr int Found = 1;               // newer versions recorded in the local list
constexpr int SocketsUnavailable = 2;  // never on this platform
constexpr int NoAnswer = 3;            // the patch list could not be fetched: nothing is known
constexpr int NoVersionFile = 4;       // missing, unreadable or no regular file (a pipe)
constexpr int NoInstalledVersion = 5;  // missing, unparsable or 0.0.0
} // namespace Check

// Every server request of one check gets this deadline.
constexpr int kRequestBudgetSeconds = 5;

// The largest bodies one check takes besides the list (which gets the HTTP
// client's own cap, kMaxBody): the newest version's notes and picture.
constexpr std::size_t kMaxNotesBytes = std::size_t(1) << 20;
constexpr std::size_t kMaxPictureBytes = std::size_t(8) << 20;

// The folder of the running program (where "config/", "download/" and the
// updater lie). Works before the application object exists.
std::string programFolder();

// True when `token` is nothing but three decimal numbers joined by two dots:
// only such a token is used in a file name.
using Updater::isPlainVersion;

// Replaces every occurrence of `what` (not empty) by `by`, left to right,
// going on after each replacement.
void replaceAll(std::string& text, const std::string& what, const std::string& by);

// Runs one check in `folder` (see above). A left-over "Special.sh" is run
// only when "Special.sh.sig" verifies with `publicKey`; both are deleted in
// any case. `abort` (may be null) ends the downloads early; the check then
// records nothing. Two checks never run at once in one process: a second
// caller waits for the first.
int checkForUpdates(const std::string& prefix, const std::string& folder, const std::string& publicKey,
                    const std::atomic<bool>* abort = nullptr);

// The same with the program folder and the key built into this build.
int checkForUpdates(const std::string& prefix);

} // namespace UpdateCheck
