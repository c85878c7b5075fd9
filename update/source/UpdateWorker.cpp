#include "UpdateWorker.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

#include "DownloadFolder.h"
#include "PatchJournal.h"
#include "PatchList.h"
#include "ResultCode.h"
#include "Sha256.h"
#include "UpdateLog.h"
#include "UpdateSignature.h"
#include "VersionFile.h"

namespace Updater {

namespace {

const char* const kDownloadFolderName = "download";

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A patch body streamed into a private ".part-" file in the download folder
// while its digest is taken. The file is removed unless keepAs() gave it
// its name.
class PatchFileSink : public HttpBodySink {
public:
    PatchFileSink(DownloadFolder& folder, std::uint64_t allowance) : m_folder(folder), m_allowance(allowance) {}
    ~PatchFileSink() override { discard(); }

    int begin(std::uint64_t length) override
    {
        if (length > m_allowance) {
            m_overAllowance = true;
            return Result::ReceiveFailed;
        }
        m_fd = m_folder.createPart(&m_temporary);
        if (m_fd < 0) {
            logLine("cannot create a file in the download folder");
            return Result::LocalFileFailed;
        }
        return Result::Success;
    }

    bool append(const char* data, std::size_t size) override
    {
        m_hash.update(data, size);
        m_size += size;
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool overAllowance() const { return m_overAllowance; }
    std::uint64_t size() const { return m_size; }
    Sha256Digest digest() { return m_hash.finish(); }

    bool keepAs(const std::string& name)
    {
        const bool closed = m_fd >= 0 && ::close(m_fd) == 0;
        m_fd = -1;
        if (!closed || !m_folder.rename(m_temporary, name))
            return false;
        m_temporary.clear();
        return true;
    }

    void discard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_temporary.empty())
            m_folder.remove(m_temporary);
        m_temporary.clear();
    }

private:
    DownloadFolder& m_folder;
    std::uint64_t m_allowance;
    bool m_overAllowance = false;
    int m_fd = -1;
    std::string m_temporary;
    Sha256 m_hash;
    std::uint64_t m_size = 0;
};

// The byte cap of the run stopped the downloads after at least one patch.
constexpr int kStopDownloading = -1;

class Run {
public:
    Run(const StatusCallback& status, const UpdateWorkerSettings& settings, UpdaterState& state)
        : m_status(status), m_settings(settings), m_state(state), m_download(settings.programFolder) {}

    ~Run() { m_download.removeRecorded(); }

    int operator()()
    {
        // Every path is the program folder's: the record root and the
        // download folder are fixed before anything else.
        m_state.recordRoot = joinPath(m_settings.programFolder, "");
        m_state.downloadFolder = joinPath(m_settings.programFolder, kDownloadFolderName);
        const std::string versionFile = joinPath(m_settings.programFolder, kVersionFilePath);

        // Sockets need no start-up here (result 3 never happens).
        step(Step::SocketsStarted);

        // One update at a time in a folder, and none while the program
        // settles a journal. An unfinished patch is settled before the
        // version is read: rolling it back changes the version.
        UpdateFolderLock lock(m_settings.programFolder);
        if (!lock.held()) {
            logLine("another update holds the program folder");
            return end(Result::PatchFailed);
        }
        switch (recoverUpdateJournal(m_settings.programFolder, lock)) {
        case Recovery::Failed:
            return end(Result::PatchFailed);
        case Recovery::Unreadable:
            return end(Result::JournalUnreadable);
        case Recovery::Untrusted:
            return end(Result::JournalUntrusted);
        default:
            break;
        }
        // Whatever the download folder is, nothing outside the program
        // folder is written or removed through it.
        if (m_download.open() == DownloadFolder::State::Outside) {
            logLine("the download folder is a link, taken as leading out of the program folder; it is not used");
            return end(Result::DownloadFolderOutside);
        }
        m_download.removeLeftovers();

        const std::uint32_t local = readLocalVersion(versionFile);
        if (local == 0)
            return end(Result::UpToDate);
        step(Step::VersionKnown);

        const std::string listUrl = readVersionConfig("UpdateURL", builtInPatchListUrl(), versionFile);
        std::string list;
        int code = Result::Success;
        for (int attempt = 0; attempt < kPatchListTries; ++attempt) {
            code = httpGet(listUrl, list, false, StatusCallback(), m_settings.limits.listBudget, kMaxListBody,
                           m_state, m_settings.timings);
            if (code == Result::Success)
                break;
            logLine("patch list: try " + std::to_string(attempt + 1) + " failed with " + std::to_string(code));
        }
        if (code != Result::Success)
            return end(code);

        parsePatchList(local, m_state.patchList, list, m_state);
        if (m_state.patchList.empty())
            return end(Result::UpToDate);
        // Each patch applies to the version the one before it made: a list
        // that names a newer patch first is applied oldest first all the same.
        std::stable_sort(m_state.patchList.begin(), m_state.patchList.end(),
                         [](const PatchEntry& a, const PatchEntry& b) { return a.version < b.version; });
        if (m_state.patchList.size() > m_settings.limits.maxPatches) {
            logLine("the patch list holds " + std::to_string(m_state.patchList.size()) + " newer patches; this run takes "
                    + std::to_string(m_settings.limits.maxPatches));
            stopAfter(m_settings.limits.maxPatches);
        }
        step(Step::NewerPatchesListed);
        m_state.remainingDownloads = static_cast<int>(m_state.patchList.size());

        for (std::size_t i = 0; i < m_state.patchList.size(); ++i) {
            const int downloaded = download(m_state.patchList[i], i);
            if (downloaded == kStopDownloading) {
                logLine("the patches of this run reach its cap of " + std::to_string(m_settings.limits.maxBytes)
                        + " bytes; the rest wait for the next run");
                stopAfter(i);
                m_state.remainingDownloads = 0;
            } else if (downloaded != Result::Success) {
                return end(downloaded);
            }
            if (m_state.remainingDownloads == 0)
                return end(applyAll(versionFile));
        }
        // Not reached: the counter reaches 0 with the last download, or a
        // download has ended the run (20).
        return end(Result::LengthMismatch);
    }

private:
    // The run acts on the first `count` patches; the waiting-update mark
    // stays set so that the next start offers the rest.
    void stopAfter(std::size_t count)
    {
        m_state.patchList.resize(count);
        m_state.restartMark.store(true);
    }

    int download(const PatchEntry& patch, std::size_t index)
    {
        const std::string name = urlFileName(patch.url);
        if (!DownloadFolder::isDownloadName(name)) {
            logLine("patch URL without a usable file name: " + patch.url);
            return Result::NoFileName;
        }
        step(Step::DownloadBegins);

        // Nothing is fetched that could not be verified.
        if (m_settings.publicKey.empty()) {
            logLine(std::string(kNoUpdateKeyMessage) + "; no patch is fetched");
            return Result::PatchFailed;
        }
        switch (m_download.create()) {
        case DownloadFolder::State::Open:
            break;
        case DownloadFolder::State::Outside:
            logLine("the download folder is a link, taken as leading out of the program folder; it is not used");
            return Result::DownloadFolderOutside;
        default:
            logLine("cannot make or open the download folder " + m_state.downloadFolder);
            return Result::LocalFileFailed;
        }
        // The small signature first: without one, the patch is not fetched.
        std::string signature, signatureBytes;
        int code = httpGet(patch.url + ".sig", signature, false, StatusCallback(), m_settings.limits.listBudget,
                           kMaxSignatureBody, m_state, m_settings.timings);
        if (code == Result::Cancelled)
            return code;
        if (code != Result::Success || !readSignatureText(signature, &signatureBytes)) {
            logLine("no usable signature for " + patch.url + " (" + std::to_string(code) + "); the patch is not fetched");
            return Result::PatchFailed;
        }

        const std::uint64_t left = m_settings.limits.maxBytes > m_keptBytes ? m_settings.limits.maxBytes - m_keptBytes : 0;
        PatchFileSink sink(m_download, left < kMaxPatchBody ? left : kMaxPatchBody);
        const int before = m_state.remainingDownloads;
        code = httpGet(patch.url, sink, true, m_status, m_settings.limits.patchBudget, m_state, m_settings.timings);
        if (code == Result::ReceiveFailed && sink.overAllowance() && index > 0 && left < kMaxPatchBody)
            return kStopDownloading;
        if (code != Result::Success)
            return code;
        if (m_state.remainingDownloads != before - 1) {
            logLine(name + ": the reply did not deliver the length it announced");
            return Result::LengthMismatch;
        }
        if (!verifyUpdateDigest(sink.digest(), signature, m_settings.publicKey)) {
            logLine("patch " + name + " refused: the signature does not hold");
            return Result::PatchFailed;
        }
        // Written down before either name exists, so that the next run
        // removes them when this one is killed.
        const std::string signatureName = name + ".sig";
        if (!m_download.recordNames({name, signatureName}) || !sink.keepAs(name)
            || !m_download.writeWhole(signatureName, signature)) {
            logLine("cannot keep " + joinPath(m_state.downloadFolder, name));
            return Result::LocalFileFailed;
        }
        m_keptBytes += sink.size();
        return Result::Success;
    }

    int applyAll(const std::string& versionFile)
    {
        step(Step::ApplyingBegins);
        for (const PatchEntry& patch : m_state.patchList) {
            // Each patch applies to what the one before it made.
            const std::uint32_t installed = readLocalVersion(versionFile);
            if (!applyPatchFile(urlFileName(patch.url), patch.version, installed, m_status, m_settings.publicKey,
                                m_state, m_settings.applyOptions))
                return Result::PatchFailed;
        }
        return Result::Success;
    }

    void step(int number)
    {
        if (m_status)
            m_status(stepWord(number));
    }

    // Reports the run's one end, after its downloads are gone.
    int end(int code)
    {
        m_download.removeRecorded();
        if (code == Result::Success)
            step(Step::AllApplied);
        else if (m_status)
            m_status(resultWord(code));
        return code;
    }

    const StatusCallback& m_status;
    const UpdateWorkerSettings& m_settings;
    UpdaterState& m_state;
    DownloadFolder m_download;
    std::uint64_t m_keptBytes = 0; // the patch files kept so far
};

} // namespace

int updateWorker(const StatusCallback& status, const UpdateWorkerSettings& settings, UpdaterState& state)
{
    return Run(status, settings, state)();
}

} // namespace Updater
