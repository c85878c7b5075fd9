/*
 * Runs one update check from start to end. Signed script files waiting in the folder go to
 * runSignedScript first; then the installed version is read, the patch list is fetched over HTTP,
 * and for each newer version its notes and picture are downloaded. The result is a local list file
 * and a Check code for the caller. The abort flag goes into each request and is read again between
 * list entries.
 */
#include "UpdateCheck.h"

#include <mutex>
#include <sstream>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "ModuleDirectory.h"
#include "SignedScript.h"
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
    // Without this an empty folder would turn a relative name into one at the file system root.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Paths travel as local 8-bit bytes, the same encoding programFolder() produces.
QString toQ(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<int>(s.size())); }

// Writes `bytes` through a temporary file renamed into place.
bool writeWhole(const std::string& path, const std::string& bytes)
{
    QSaveFile file(toQ(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        // The temporary file is dropped, so a file already at this path keeps its old content.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool aborted(const std::atomic<bool>* abort) { return abort && abort->load(); }

// Fetches the side files of list entries. It keeps the caller's abort flag by pointer, so the flag
// must outlive it.
class Downloader
{
public:
    Downloader(const std::string& folder, const std::atomic<bool>* abort) : m_folder(folder), m_abort(abort) {}

    // The local path recorded for the file `name` fetched from `url`, or
    // "..." when the URL is none, does not end in `name`, or the download or
    // the file fails.
    std::string fetch(const std::string& url, const std::string& name) const
    {
        static const std::string none = "...";
        // An entry cut short leaves its URL empty; the search then finds nothing and the
        // placeholder is returned.
        if (url == none || url.find('/', 1) == std::string::npos)
            return none;
        const std::string last = url.substr(url.rfind('/') + 1);
        // Only the start of the last segment is compared, so a query may follow: "a.txt?x=1"
        // matches "a.txt".
        if (last.compare(0, name.size(), name) != 0)
            return none;
        // httpGet reduces the budget in place, so every file starts with a fresh one.
        UpdateCheck::TimeValue budget {kRequestBudgetSeconds, 0};
        std::string body;
        if (httpGet(url, budget, body, m_abort) != Http::Ok)
            return none;
        if (!writeWhole(joinPath(joinPath(m_folder, kDownloadFolder), name), body))
            return none;
        return kRecordedDownloadPrefix + name;
    }

private:
    std::string m_folder;
    const std::atomic<bool>* m_abort;
};

} // namespace

std::string programFolder()
{
    static const int anchor = 0;
    return Platform::moduleDirectory(&anchor).toLocal8Bit().toStdString();
}

bool isPlainVersion(const std::string& token)
{
    int numbers = 0;
    std::size_t digits = 0;
    for (char c : token) {
        if (c >= '0' && c <= '9') {
            if (++digits > 9)
                return false;
        } else if (c == '.' && digits > 0 && numbers < 2) {
            ++numbers;
            digits = 0;
        } else {
            return false;
        }
    }
    return numbers == 2 && digits > 0;
}

void replaceAll(std::string& text, const std::string& what, const std::string& by)
{
    // An empty text is found at every position, so the loop below would never end.
    if (what.empty())
        return;
    // The search resumes behind the inserted text, so replacing "a" by "aa" does not match its own
    // output.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

int checkForUpdates(const std::string& prefix, const std::string& folder, const std::string& publicKey,
                    const std::atomic<bool>* abort)
{
    // Held through the network waits too: a second caller blocks until the first check is over.
    std::lock_guard<std::mutex> hold(checkMutex());

    const std::string script = joinPath(folder, Updater::kScriptName);
    const std::string signature = joinPath(folder, Updater::kScriptSignatureName);
    // Either file alone is enough for the call. It comes before the version is read, so the check
    // compares against what is on disk afterwards.
    if (QFileInfo::exists(toQ(script)) || QFileInfo::exists(toQ(signature)))
        Updater::runSignedScript(folder, publicKey);

    const std::string versionFile = joinPath(folder, kVersionFile);
    if (!QFile(toQ(versionFile)).open(QIODevice::ReadOnly))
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

    const Downloader downloader(folder, abort);
    std::istringstream tokens(list);
    std::string output;
    // Rises with each accepted entry: with 3.0.2 installed, a list giving 3.0.4 and then 3.0.3
    // yields only 3.0.4.
    std::uint32_t threshold = installed;
    bool found = false;
    std::string version;
    while (tokens >> version) {
        if (aborted(abort))
            return Check::NothingNew;
        std::uint32_t packed = 0;
        if (!Updater::scanVersion(version, &packed))
            continue;
        std::string patchUrl, flags, notesUrl, pictureUrl;
        // Read before the entry is judged, so that a skipped entry takes its own four tokens with
        // it and the loop goes on at the next version.
        tokens >> patchUrl >> flags >> notesUrl >> pictureUrl;
        if (!isPlainVersion(version) || packed <= threshold)
            continue;
        QDir().mkpath(toQ(joinPath(folder, kDownloadFolder)));
        found = true;
        // Three lines for each version; a failed download still writes its "..." line, so the
        // positions hold.
        output += version + "\n";
        output += downloader.fetch(notesUrl, prefix + version + ".txt") + "\n";
        output += downloader.fetch(pictureUrl, prefix + version + ".jpg") + "\n";
        threshold = packed;
    }
    // An abort during the last entry's downloads ends up here, and no list is written.
    if (!found || aborted(abort))
        return Check::NothingNew;
    return writeWhole(joinPath(folder, kLocalListFile), output) ? Check::Found : Check::NothingNew;
}

int checkForUpdates(const std::string& prefix)
{
    return checkForUpdates(prefix, programFolder(), Updater::builtInUpdatePublicKey());
}

} // namespace UpdateCheck
