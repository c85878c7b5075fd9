#include "UpdateCheck.h"

#include <mutex>
#include <sstream>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

#include "ConfinedSubfolder.h"
#include "ModuleDirectory.h"
#include "PatchList.h"
#include "RegularFile.h"
#include "SignedScript.h"
#include "TemporaryTargetFile.h"
#include "UpdateHttp.h"
#include "UpdateSignature.h"
#include "VersionFile.h"

namespace UpdateCheck {

namespace {

// One check at a time in the process: the start-up thread and the Help
// menu's command write the same files.
std::mutex& checkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

QString toQ(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<int>(s.size())); }

// Writes `bytes` through a temporary file renamed into place.
bool writeWhole(const std::string& path, const std::string& bytes)
{
    return Platform::TemporaryTargetFile::writeWhole(toQ(path),
                                                     QByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

bool aborted(const std::atomic<bool>* abort) { return abort && abort->load(); }

// Fetches the newest version's notes and picture into the download folder,
// by name in the folder held open: a link at the name is replaced, never
// followed.
class Downloader
{
public:
    Downloader(const Platform::ConfinedSubfolder& downloads, const std::atomic<bool>* abort)
        : m_downloads(downloads), m_abort(abort)
    {
    }

    // The local path recorded for the file `name` fetched from `url` (at
    // most `maxBytes`), or "..." when the URL is none, does not end in
    // `name`, there is no download folder to keep it in, or the download
    // or the file fails.
    std::string fetch(const std::string& url, const std::string& name, std::size_t maxBytes) const
    {
        static const std::string none = "...";
        if (url == none || url.find('/', 1) == std::string::npos || !m_downloads.isOpen())
            return none;
        const std::string last = url.substr(url.rfind('/') + 1);
        if (last.compare(0, name.size(), name) != 0)
            return none;
        UpdateCheck::TimeValue budget {kRequestBudgetSeconds, 0};
        std::string body;
        if (httpGet(url, budget, body, m_abort, maxBytes) != Http::Ok)
            return none;
        if (!Platform::TemporaryTargetFile::writeWhole(m_downloads.fd(), toQ(name),
                                                       QByteArray(body.data(), static_cast<int>(body.size()))))
            return none;
        return kRecordedDownloadPrefix + name;
    }

private:
    const Platform::ConfinedSubfolder& m_downloads;
    const std::atomic<bool>* m_abort;
};

// Opens the download folder inside `folder`, making it when it is missing.
// When it is a link (taken as leading out of the program folder, wherever it
// leads), or cannot be used, the check keeps nothing there and says why.
void openDownloads(Platform::ConfinedSubfolder& downloads, const std::string& folder)
{
    using State = Platform::ConfinedSubfolder::State;
    const std::string path = joinPath(folder, kDownloadFolder);
    switch (downloads.create()) {
    case State::Open:
        break;
    case State::Outside:
        qWarning("Update check: %s leads out of the program folder; no release notes are kept there",
                 qUtf8Printable(toQ(path)));
        break;
    default:
        qWarning("Update check: %s cannot be made or opened; no release notes are kept", qUtf8Printable(toQ(path)));
        break;
    }
}

// Removes the notes and pictures earlier checks fetched ("<prefix><version>
// .txt" and ".jpg" in the download folder) for every version but `keep`.
// Only files and links of these names go, a link itself and never what it
// leads to; a folder or a special file of such a name stays.
void removeOtherNotes(Platform::ConfinedSubfolder& downloads, const std::string& prefix, const std::string& keep)
{
    std::vector<std::string> names;
    if (!downloads.names(&names))
        return;
    for (const std::string& file : names) {
        const std::size_t dot = file.rfind('.');
        if (file.compare(0, prefix.size(), prefix) != 0 || dot == std::string::npos || dot < prefix.size())
            continue;
        const std::string extension = file.substr(dot);
        const std::string version = file.substr(prefix.size(), dot - prefix.size());
        if ((extension != ".txt" && extension != ".jpg") || !isPlainVersion(version) || version == keep)
            continue;
        const mode_t kind = downloads.kindOf(file);
        if (kind == S_IFREG || kind == S_IFLNK)
            downloads.remove(file);
    }
}

} // namespace

std::string programFolder()
{
    static const int anchor = 0;
    return Platform::moduleDirectory(&anchor).toLocal8Bit().toStdString();
}

void replaceAll(std::string& text, const std::string& what, const std::string& by)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

int checkForUpdates(const std::string& prefix, const std::string& folder, const std::string& publicKey,
                    const std::atomic<bool>* abort)
{
    std::lock_guard<std::mutex> hold(checkMutex());

    const std::string script = joinPath(folder, Updater::kScriptName);
    const std::string signature = joinPath(folder, Updater::kScriptSignatureName);
    if (QFileInfo::exists(toQ(script)) || QFileInfo::exists(toQ(signature)))
        Updater::runSignedScript(folder, publicKey);

    const std::string versionFile = joinPath(folder, kVersionFile);
    // A pipe or a device in its place is no version file.
    if (!Platform::openRegularFile(versionFile.c_str()).valid())
        return Check::NoVersionFile;
    const std::uint32_t installed = Updater::readLocalVersion(versionFile);
    if (installed == 0)
        return Check::NoInstalledVersion;

    const std::string listUrl = Updater::readVersionConfig("UpdateURL", Updater::builtInPatchListUrl(), versionFile);
    TimeValue budget {kRequestBudgetSeconds, 0};
    std::string list;
    // A list that did not come tells nothing about newer versions: the
    // caller must not take it for "up to date".
    if (httpGet(listUrl, budget, list, abort) != Http::Ok)
        return Check::NoAnswer;

    // The newer versions, each newer than the one before, up to the cap;
    // the last one's notes and picture.
    std::istringstream tokens(list);
    std::vector<std::string> versions;
    std::string newestNotes, newestPicture;
    std::uint32_t threshold = installed;
    std::string version;
    while (versions.size() < Updater::kMaxPatchesPerRun && tokens >> version) {
        std::uint32_t packed = 0;
        if (!Updater::scanVersion(version, &packed))
            continue;
        std::string patchUrl, flags, notesUrl, pictureUrl;
        tokens >> patchUrl >> flags >> notesUrl >> pictureUrl;
        if (!isPlainVersion(version) || packed <= threshold)
            continue;
        versions.push_back(version);
        newestNotes = notesUrl;
        newestPicture = pictureUrl;
        threshold = packed;
    }
    if (versions.empty() || aborted(abort))
        return Check::NothingNew;

    Platform::ConfinedSubfolder downloads(folder, kDownloadFolder);
    openDownloads(downloads, folder);
    std::string output;
    for (std::size_t i = 0; i + 1 < versions.size(); ++i)
        output += versions[i] + "\n...\n...\n";
    const std::string& newest = versions.back();
    const Downloader downloader(downloads, abort);
    output += newest + "\n";
    output += downloader.fetch(newestNotes, prefix + newest + ".txt", kMaxNotesBytes) + "\n";
    output += downloader.fetch(newestPicture, prefix + newest + ".jpg", kMaxPictureBytes) + "\n";
    if (aborted(abort))
        return Check::NothingNew;
    removeOtherNotes(downloads, prefix, newest);
    return writeWhole(joinPath(folder, kLocalListFile), output) ? Check::Found : Check::NothingNew;
}

int checkForUpdates(const std::string& prefix)
{
    return checkForUpdates(prefix, programFolder(), Updater::builtInUpdatePublicKey());
}

} // namespace UpdateCheck
