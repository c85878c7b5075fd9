#include "UpdateWorker.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "PatchList.h"
#include "ResultCode.h"
#include "UpdateLog.h"
#include "VersionFile.h"

namespace Updater {

namespace {

namespace fs = std::filesystem;

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Writes `bytes` to a temporary file beside `path` and renames it into place,
// so that a half-written file never carries the final name.
bool writeFileAtomically(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

class Run {
public:
    Run(const StatusCallback& status, const UpdateWorkerSettings& settings, UpdaterState& state)
        : m_status(status), m_settings(settings), m_state(state) {}

    int operator()()
    {
        // Every path is the program folder's: the record root and the
        // download folder are fixed before anything else.
        m_state.recordRoot = joinPath(m_settings.programFolder, "");
        m_state.downloadFolder = joinPath(m_settings.programFolder, "download");
        const std::string versionFile = joinPath(m_settings.programFolder, kVersionFilePath);

        // Sockets need no start-up here (result 3 never happens).
        step(Step::SocketsStarted);

        const std::uint32_t local = readLocalVersion(versionFile);
        if (local == 0)
            return end(Result::UpToDate);
        step(Step::VersionKnown);

        const std::string listUrl = readVersionConfig("UpdateURL", builtInPatchListUrl(), versionFile);
        std::string list;
        int code = Result::Success;
        for (int attempt = 0; attempt < kPatchListTries; ++attempt) {
            code = httpGet(listUrl, list, false, StatusCallback(), TimeValue {kPatchListSeconds, 0}, kMaxListBody,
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
        step(Step::NewerPatchesListed);
        m_state.remainingDownloads = static_cast<int>(m_state.patchList.size());

        for (const PatchEntry& patch : m_state.patchList) {
            const int downloaded = download(patch);
            if (downloaded != Result::Success)
                return end(downloaded);
            if (m_state.remainingDownloads == 0)
                return applyAll();
        }
        // Not reached: the counter reaches 0 with the last download, or a
        // download has ended the run (20).
        return end(Result::LengthMismatch);
    }

private:
    int download(const PatchEntry& patch)
    {
        std::error_code ignored;
        fs::create_directories(m_state.downloadFolder, ignored); // an existing folder is fine

        const std::string name = urlFileName(patch.url);
        if (name.empty() || name == "." || name == "..") {
            logLine("patch URL without a file name: " + patch.url);
            return Result::NoFileName;
        }
        step(Step::DownloadBegins);

        const int before = m_state.remainingDownloads;
        std::string body;
        const int code = httpGet(patch.url, body, true, m_status, TimeValue {kPatchSeconds, 0}, kMaxPatchBody,
                                 m_state, m_settings.timings);
        if (code != Result::Success)
            return code;
        const std::string path = joinPath(m_state.downloadFolder, name);
        if (!writeFileAtomically(path, body)) {
            logLine("cannot write " + path);
            return Result::LocalFileFailed;
        }
        if (m_state.remainingDownloads != before - 1) {
            logLine(name + ": the reply did not deliver the length it announced");
            return Result::LengthMismatch;
        }
        return fetchSignature(patch.url, path);
    }

    // The detached signature "<patch URL>.sig" beside the patch file. One
    // that cannot be fetched stays missing, and the patch then fails its
    // verification; only a cancellation ends the run here.
    int fetchSignature(const std::string& patchUrl, const std::string& patchPath)
    {
        const std::string signaturePath = patchPath + ".sig";
        std::remove(signaturePath.c_str()); // never one left from an earlier run
        std::string signature;
        const int code = httpGet(patchUrl + ".sig", signature, false, StatusCallback(),
                                 TimeValue {kPatchListSeconds, 0}, kMaxListBody, m_state, m_settings.timings);
        if (code == Result::Cancelled)
            return code;
        if (code != Result::Success) {
            logLine("signature of " + patchUrl + " not fetched (" + std::to_string(code) + ")");
            return Result::Success;
        }
        if (!writeFileAtomically(signaturePath, signature)) {
            logLine("cannot write " + signaturePath);
            return Result::LocalFileFailed;
        }
        return Result::Success;
    }

    int applyAll()
    {
        step(Step::ApplyingBegins);
        for (const PatchEntry& patch : m_state.patchList) {
            if (!applyPatchFile(urlFileName(patch.url), patch.version, m_status, m_settings.publicKey, m_state,
                                m_settings.applyOptions))
                return end(Result::PatchFailed);
        }
        step(Step::AllApplied);
        return Result::Success;
    }

    void step(int number)
    {
        if (m_status)
            m_status(stepWord(number));
    }

    int end(int code)
    {
        if (m_status)
            m_status(resultWord(code));
        return code;
    }

    const StatusCallback& m_status;
    const UpdateWorkerSettings& m_settings;
    UpdaterState& m_state;
};

} // namespace

int updateWorker(const StatusCallback& status, const UpdateWorkerSettings& settings, UpdaterState& state)
{
    return Run(status, settings, state)();
}

} // namespace Updater
