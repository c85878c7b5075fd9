/*
 * Runs the update script once its signature has verified against the given key. Script and
 * signature are read into memory under size limits and verified; then a child shell runs the
 * script in the program folder while the parent polls for its end. Both files are unlinked at the
 * end, whether the script ran or not.
 */
#include "SignedScript.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PathText.h"
#include "UpdateLog.h"
#include "UpdateSignature.h"

namespace Updater {

namespace {

constexpr std::size_t kMaxScriptSize = std::size_t(1) << 20;

bool readSmallFile(const std::string& path, std::size_t limit, std::string* bytes)
{
    struct stat info {};
    // Checked before opening, so that a folder, a pipe or an oversized file is turned away;
    // opening a pipe could block.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Starts /bin/sh on the script in `folder`; waits at most `wait`.
bool runScript(const std::string& folder, std::chrono::milliseconds wait)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
            // If descriptor 0 was closed beforehand, open returns 0 itself; closing it then would
            // take the script's input away again.
            if (null != 0)
                ::close(null);
        }
        // execv takes pointers to non-const characters, hence the writable arrays instead of
        // literals.
        char shell[] = "sh";
        char script[] = "Special.sh";
        char* const argv[] = {shell, script, nullptr};
        ::execv("/bin/sh", argv);
        ::_exit(127);
    }
    // A steady clock keeps the wait its full length even when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int statusCode = 0;
        const pid_t done = ::waitpid(child, &statusCode, WNOHANG);
        // The exit status is not looked at: a child that left with 127 because chdir or exec
        // failed also counts as run. False therefore means only that fork failed.
        if (done == child || (done < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            logLine("Special.sh still runs; it is left running");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

bool runSignedScript(const std::string& programFolder, const std::string& publicKey, std::chrono::milliseconds wait)
{
    const std::string scriptPath = joinPath(programFolder, kScriptName);
    const std::string signaturePath = joinPath(programFolder, kScriptSignatureName);

    bool ran = false;
    std::string script, signature;
    if (!readSmallFile(scriptPath, kMaxScriptSize, &script)) {
        logLine("Special.sh cannot be read; it is not run");
    } else if (!readSmallFile(signaturePath, 4096, &signature)) {
        logLine("Special.sh has no signature; it is deleted unrun");
    } else if (!verifyUpdateSignature(script, signature, publicKey)) {
        logLine("Special.sh is not signed with the update key; it is deleted unrun");
    } else {
        ran = runScript(programFolder, wait);
        if (!ran)
            logLine("Special.sh could not be started");
    }
    ::unlink(scriptPath.c_str());
    ::unlink(signaturePath.c_str());
    return ran;
}

} // namespace Updater
