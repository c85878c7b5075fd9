/*
 * Turns a patch journal into text and back, and completes or undoes the patch it describes. Going
 * out, a journal passes through format and writeJournal. Coming back, recoverUpdateJournal checks
 * the file's owner and mode, reads and parses it, and hands it to settleJournal, which picks a
 * direction, moves the files and removes the journal last. Settling works on folder descriptors
 * opened before the first change. The caller of recoverUpdateJournal must hold the folder lock;
 * finishInterruptedUpdate takes it itself. The folder sync replacement and the logged-once flag
 * are shared by the whole process.
 */
#include "PatchJournal.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConfinedFolder.h"
#include "PatchRecord.h"
#include "PathText.h"
#include "UpdateLog.h"

namespace Updater {

using Platform::ConfinedFolder;
using Platform::Descriptor;

namespace {

// Accepted by parse but not written by format, which uses the second format's line.
const char* const kFirstLineV1 = "brivane-update-journal 1";
const char* const kFirstLine = "brivane-update-journal 2";
// Appended to the journal's own name, so the temporary file lies in the same folder and a rename
// can replace the journal in one step.
const char* const kTemporarySuffix = ".tmp";

// The part after the last slash: "data/a.bin" gives "a.bin", and a name without a slash comes back
// whole. The *at calls below take this part together with a folder descriptor.
std::string fileOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Blanks and control bytes would split a name into two words or lines when parse reads it back,
// and a raw "%" would look like the start of an escape.
bool needsEscape(unsigned char c)
{
    return c <= 0x20 || c == 0x7F || c == '%';
}

// A blank (0x20) becomes "%20": the high half 2 and the low half 0 each pick a digit. "%" itself
// becomes "%25". Bytes from 0x80 up pass unchanged.
std::string encode(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (needsEscape(c)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Takes both cases, though encode writes capitals; -1 marks a character that is no hexadecimal
// digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes encode. On false, *name may hold the part decoded so far, so callers must drop it.
bool decode(const std::string& text, std::string* name)
{
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            // The writer escapes these: raw, they are not a name it wrote
            // (and a zero byte would cut the name short where the system reads it).
            if (c <= 0x20 || c == 0x7F)
                return false;
            *name += text[i];
            continue;
        }
        // Both digits must be there: "a%4" has size 3 and its "%" at 1, so 1 + 2 >= 3 refuses it,
        // while "a%41" has size 4 and passes.
        if (i + 2 >= text.size())
            return false;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0 || hi * 16 + lo == 0)
            return false;
        *name += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step then passes the "%".
        i += 2;
    }
    return true;
}

// Plain decimal without sign or blanks. 20 digits are enough for the largest 64-bit value,
// 18446744073709551615; *size is set on success alone.
bool parseSize(const std::string& text, std::uint64_t* size)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value cannot wrap. With value 1844674407370955161 a last
        // digit 5 still fits, since the limit is that same number; a last digit 6 lowers the limit
        // to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *size = value;
    return true;
}

// Two digits for each byte, high half first: "1F" gives 1 * 16 + 15 = 31. A text of another length
// is refused before any digit is read.
bool parseDigest(const std::string& text, Sha256Digest* digest)
{
    if (text.size() != 2 * digest->size())
        return false;
    for (std::size_t i = 0; i < digest->size(); ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        (*digest)[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

// "<folder of target>/<prefix><something>".
bool besideTarget(const std::string& name, const std::string& target, const char* prefix)
{
    // For the target "data/a.bin", "data/.brivane-staged-1" passes; "other/.brivane-staged-1"
    // fails on the folder and "data/.brivane-staged-" fails for having nothing after the prefix.
    const std::string file = fileOf(name);
    const std::string start(prefix);
    return folderOf(name) == folderOf(target) && file.size() > start.size() && file.compare(0, start.size(), start) == 0
        && (folderOf(name).empty() || isSafeRecordName(folderOf(name)));
}

// Returns false whatever it is given, so that a check can record its reason and fail in one return
// statement.
bool journalProblem(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// Folder syncs -------------------------------------------------------------

std::mutex& folderSyncLock()
{
    // Function-local statics are built at first use, so these three do not depend on the order in
    // which other files' globals are set up.
    static std::mutex lock;
    return lock;
}

std::function<int(int)>& folderSyncSeam() // guarded by folderSyncLock()
{
    static std::function<int(int)> seam;
    return seam;
}

// One flag for all folders: after the first refused sync, later refusals go unlogged, even for
// another folder.
std::atomic<bool>& refusalLogged()
{
    static std::atomic<bool> logged {false};
    return logged;
}

int syncFolderDescriptor(int fd)
{
    // The function is copied under the lock and called after it is released, so a slow sync holds
    // up no other thread and the replacement may itself call setFolderSyncForTests.
    std::function<int(int)> seam;
    {
        std::lock_guard<std::mutex> guard(folderSyncLock());
        seam = folderSyncSeam();
    }
    return seam ? seam(fd) : ::fsync(fd);
}

// What a file system says when it cannot sync a folder at all (as opposed
// to a sync that failed).
bool cannotSyncFolders(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Settling -----------------------------------------------------------------

// The folders a journal names, each opened once from the program folder.
class JournalFolders {
public:
    // Keeps a reference to the root, which must therefore outlive this object; settleJournal
    // declares the root first.
    explicit JournalFolders(const ConfinedFolder& root) : m_root(root) {}

    // False when a folder leads outside the program folder; `outside` then
    // names it.
    bool open(const std::string& relative, std::string* outside)
    {
        // Several files often share a folder, which is then opened once. The answer here is true
        // whatever the first call found, so a caller must stop at the first false, as
        // settleJournal does.
        if (m_reach.count(relative) != 0)
            return true;
        ConfinedFolder::Reach reach;
        Descriptor fd = m_root.openFolder(relative, &reach);
        m_reach[relative] = reach;
        if (reach == ConfinedFolder::Reach::Outside) {
            *outside = relative;
            return false;
        }
        // A folder that is neither inside nor outside gets no descriptor and is no error: fd()
        // gives -1 for it, and the helpers below treat its files as absent.
        if (reach == ConfinedFolder::Reach::Inside)
            m_open.emplace(relative, std::move(fd));
        return true;
    }

    // The folder's descriptor; -1 when it does not exist.
    int fd(const std::string& relative) const
    {
        const auto it = m_open.find(relative);
        return it == m_open.end() ? -1 : it->second.get();
    }

    // Covers all the folders that were opened, whether or not a file in them changed.
    void syncAll() const
    {
        for (const auto& [name, fd] : m_open)
            syncOpenFolder(fd.get(), name.empty() ? "the program folder" : name);
    }

private:
    const ConfinedFolder& m_root;
    std::map<std::string, ConfinedFolder::Reach> m_reach;
    std::map<std::string, Descriptor> m_open;
};

// Looks at the entry itself without following it, so a dangling link counts as existing.
bool existsAt(int folder, const std::string& name)
{
    struct stat info {};
    return folder >= 0 && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The result is not looked at: a file that is already gone is normal when a settling is repeated.
void removeAt(int folder, const std::string& name)
{
    if (folder >= 0)
        ::unlinkat(folder, name.c_str(), 0);
}

// Whether the plain file `name` in `folder` has `size` bytes and the digest
// `digest`. A link is never followed.
bool holdsContent(int folder, const std::string& name, std::uint64_t size, const Sha256Digest& digest)
{
    if (folder < 0)
        return false;
    // O_NONBLOCK keeps the open from waiting for a writer if the name turns out to be a pipe; the
    // S_ISREG test then refuses it.
    Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // Comparing the size first spares hashing a file that cannot match.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uint64_t>(info.st_size) != size)
        return false;
    Sha256 hash;
    std::uint64_t total = 0;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.update(buffer, static_cast<std::size_t>(n));
        total += static_cast<std::uint64_t>(n);
    }
    // The bytes are counted again because the file may have changed in length between fstat and
    // the last read.
    return total == size && hash.finish() == digest;
}

// Whether the file's new content is in place. Journals of the first format
// know no content: there a staged file that is gone stands for a placed one.
bool placed(const JournalFolders& folders, const PatchJournal::File& file)
{
    const int folder = folders.fd(folderOf(file.target));
    // Hashing the target shows that the new content really is there, which the absence of the
    // staged file alone would not.
    if (file.checked)
        return holdsContent(folder, fileOf(file.target), file.size, file.digest);
    return !existsAt(folder, fileOf(file.staged));
}

bool readJournalText(int fd, std::string* text, std::string* why)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return journalProblem(why, "it cannot be examined");
    // The cap is tested twice: here to refuse a large file before reading it, and in the loop
    // because the file may grow after fstat.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxJournalSize)
        return journalProblem(why, "it is larger than its cap of " + std::to_string(kMaxJournalSize) + " bytes");
    text->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return journalProblem(why, "it cannot be read");
        if (n == 0)
            break;
        if (text->size() + static_cast<std::size_t>(n) > kMaxJournalSize)
            return journalProblem(why, "it is larger than its cap of " + std::to_string(kMaxJournalSize) + " bytes");
        text->append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// Gives the text parse accepts. Names go through encode, so blanks can separate the fields and one
// line holds one entry.
std::string PatchJournal::format() const
{
    std::string text = std::string(kFirstLine) + "\n";
    text += "patch " + encode(patch) + "\n";
    text += phase == Phase::Staging ? "phase staging\n" : "phase commit\n";
    for (const std::string& folder : folders)
        text += "folder " + encode(folder) + "\n";
    for (const File& file : files) {
        // A new file gets "-" in the backup column, so the count of fields tells the two forms
        // apart: 4 without size and digest, 6 with them.
        text += std::string("file ") + (file.existed ? "replace " : "new ") + encode(file.target) + " "
            + encode(file.staged) + " " + (file.existed ? encode(file.backup) : std::string("-"));
        if (file.checked)
            text += " " + std::to_string(file.size) + " " + toHex(file.digest);
        text += "\n";
    }
    // The closing line lets parse tell a whole journal from one whose end was lost.
    text += "end\n";
    return text;
}

// Starts from an empty journal and fills it line by line; after false it may be partly filled and
// must not be settled.
bool PatchJournal::parse(const std::string& text, PatchJournal* journal, std::string* why)
{
    *journal = PatchJournal();
    if (text.empty())
        return journalProblem(why, "it is empty");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    // The first format has no phase line, so its journals keep the default phase, Commit, and are
    // judged by their staged files.
    const bool firstFormat = line == kFirstLineV1;
    if (!firstFormat && line != kFirstLine)
        return journalProblem(why, "its first line is not a journal's");
    bool patchSeen = false;
    bool phaseSeen = false;
    bool ended = false;
    while (std::getline(lines, line)) {
        // Even a blank line after "end" is refused.
        if (ended)
            return journalProblem(why, "it goes on after its end line");
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<std::string> fields;
        std::string word;
        // Fields are decoded before their meaning is known; sizes, digests and key words hold no
        // escaped bytes and come through unchanged.
        while (words >> word) {
            std::string name;
            if (!decode(word, &name))
                return journalProblem(why, "a name in it is not written as the journal writes names");
            fields.push_back(name);
        }
        if (kind == "end" && fields.empty()) {
            // Each branch also tests the field count and, where a line may occur once, that it has
            // not been seen. A repeated "patch" line thus falls through to the last branch and is
            // refused.
            ended = true;
        } else if (kind == "patch" && fields.size() == 1 && !patchSeen) {
            journal->patch = fields[0];
            patchSeen = true;
        } else if (kind == "phase" && fields.size() == 1 && !phaseSeen && !firstFormat
                   && (fields[0] == "staging" || fields[0] == "commit")) {
            journal->phase = fields[0] == "staging" ? Phase::Staging : Phase::Commit;
            phaseSeen = true;
        } else if (kind == "folder" && fields.size() == 1) {
            if (!isSafeRecordName(fields[0]))
                return journalProblem(why, "a folder it names leaves the program folder");
            journal->folders.push_back(fields[0]);
        } else if (kind == "file" && (fields.size() == 4 || fields.size() == 6)
                   && (fields[0] == "new" || fields[0] == "replace")) {
            File file;
            file.existed = fields[0] == "replace";
            file.target = fields[1];
            file.staged = fields[2];
            // Names are checked by their text here; whether a folder really lies inside, links
            // included, is checked when settleJournal opens it.
            if (!isSafeRecordName(file.target))
                return journalProblem(why, "a file it names leaves the program folder");
            // Settling deletes staged files and backups by name, so a name without the right
            // prefix, or in another folder, must not get through.
            if (!besideTarget(file.staged, file.target, kStagedPrefix))
                return journalProblem(why, "a staged file it names is not beside its target");
            if (file.existed) {
                file.backup = fields[3];
                if (!besideTarget(file.backup, file.target, kBackupPrefix))
                    return journalProblem(why, "a backup it names is not beside its target");
            } else if (fields[3] != "-") {
                return journalProblem(why, "a new file in it has a backup");
            }
            if (fields.size() == 6) {
                if (firstFormat || !parseSize(fields[4], &file.size) || !parseDigest(fields[5], &file.digest))
                    return journalProblem(why, "a file's size or digest in it is not readable");
                file.checked = true;
            }
            journal->files.push_back(file);
        } else {
            return journalProblem(why, "a line in it is not a journal's");
        }
    }
    // The loop also stops at the end of a truncated text, so reaching this point does not yet mean
    // the journal is whole.
    if (!ended)
        return journalProblem(why, "it has no end line: it was cut short");
    if (!patchSeen || (!firstFormat && !phaseSeen))
        return journalProblem(why, "it lacks its patch or phase line");
    // Checked after the loop because the phase line may stand below the file lines.
    if (journal->phase == Phase::Staging) {
        for (const File& file : journal->files) {
            if (file.checked)
                return journalProblem(why, "a file is checked before its commit");
        }
    }
    return true;
}

// Leaves m_fd at -1 when the folder cannot be opened or is already locked; held() does not tell
// these two apart.
UpdateFolderLock::UpdateFolderLock(const std::string& programFolder)
{
    const int fd = ::open(programFolder.empty() ? "." : programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // LOCK_NB makes this fail at once instead of waiting for the other holder. The lock belongs to
    // this open of the folder, so a second object in the same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

UpdateFolderLock::~UpdateFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

// Also clears the logged-once flag, so each test can see the message again.
void setFolderSyncForTests(std::function<int(int fd)> sync)
{
    std::lock_guard<std::mutex> guard(folderSyncLock());
    folderSyncSeam() = std::move(sync);
    refusalLogged().store(false);
}

bool syncOpenFolder(int fd, const std::string& name)
{
    if (syncFolderDescriptor(fd) == 0)
        return true;
    // Saved before logging, which may change errno.
    const int error = errno;
    if (!cannotSyncFolders(error)) {
        logLine("cannot sync the folder " + name + " (error " + std::to_string(error) + ")");
        return false;
    }
    // As with a saved file: durability is then the file system's own.
    if (!refusalLogged().exchange(true))
        logLine("the file system of " + name + " cannot sync folders (error " + std::to_string(error)
                + "); going on without");
    return true;
}

bool syncFolder(const std::string& path)
{
    const Descriptor fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && syncOpenFolder(fd.get(), path);
}

// The order carries the guarantee: write and sync the temporary file, rename it over the journal,
// then sync the folder. A crash in between leaves the previous journal or the new one under the
// real name, not half a text.
bool writeJournal(const std::string& programFolder, const PatchJournal& journal)
{
    const ConfinedFolder root(programFolder);
    if (!root.valid())
        return false;
    const std::string temporary = std::string(kJournalName) + kTemporarySuffix;
    const std::string text = journal.format();
    // Made afresh: a name planted there is never written through.
    ::unlinkat(root.fd(), temporary.c_str(), 0);
    Descriptor fd(::openat(root.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure, since repeating it might never end.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd.get()) == 0;
    // The close stands first so that it runs even after a failed write; its own error also fails
    // the journal.
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok || ::renameat(root.fd(), temporary.c_str(), root.fd(), kJournalName) != 0) {
        ::unlinkat(root.fd(), temporary.c_str(), 0);
        return false;
    }
    // When this sync fails the result is false although the new journal already stands under its
    // name.
    return syncOpenFolder(root.fd(), "the program folder");
}

// A journal that is already gone counts as removed, so the call can be repeated.
bool removeJournal(const std::string& programFolder)
{
    const ConfinedFolder root(programFolder);
    if (!root.valid() || (::unlinkat(root.fd(), kJournalName, 0) != 0 && errno != ENOENT))
        return false;
    return syncOpenFolder(root.fd(), "the program folder");
}

// Works in fixed steps: open the folders, choose the direction, change the files, sync, and remove
// the journal last. Until that removal a crash leaves the journal for the next start, which can
// run the same steps again.
Settled settleJournal(const std::string& programFolder, const PatchJournal& journal, Settle how)
{
    const ConfinedFolder root(programFolder);
    if (!root.valid()) {
        logLine("cannot open the program folder to settle the update journal");
        return Settled::Failed;
    }

    // Every folder is reached before anything is touched: one that leads
    // out of the program folder makes the whole journal a stranger's.
    JournalFolders folders(root);
    std::string outside;
    // The program folder itself is opened too, so that syncAll covers it even when no target lies
    // directly in it.
    bool inside = folders.open("", &outside);
    for (const PatchJournal::File& file : journal.files)
        inside = inside && folders.open(folderOf(file.target), &outside);
    // The parent is opened, not the folder, since removing a folder needs a descriptor of the one
    // holding it.
    for (const std::string& folder : journal.folders)
        inside = inside && folders.open(folderOf(folder), &outside);
    if (!inside) {
        logLine("the update journal names the folder " + outside
                + ", which does not lie inside the program folder; nothing was changed");
        return Settled::Refused;
    }

    // A staging journal goes back without looking at any target.
    bool forward = journal.phase == PatchJournal::Phase::Commit;
    std::vector<bool> isPlaced(journal.files.size(), false);
    for (std::size_t i = 0; forward && i < journal.files.size(); ++i) {
        // AllPlaced takes the caller's word and skips the hashing; ByContent reads the targets.
        isPlaced[i] = how == Settle::AllPlaced || placed(folders, journal.files[i]);
        forward = forward && isPlaced[i];
    }
    // The loop above stopped at the first file not in place and left the later entries false. If
    // file 0 is placed, file 1 not and file 2 placed, entry 2 is still false, and its backup would
    // not return without this second pass.
    if (!forward && journal.phase == PatchJournal::Phase::Commit) {
        for (std::size_t i = 0; i < journal.files.size(); ++i)
            isPlaced[i] = placed(folders, journal.files[i]);
    }

    if (forward) {
        // Every new file is in place: only the backups (and a staged file
        // whose content was the target's already) are left to go.
        for (const PatchJournal::File& file : journal.files) {
            const int folder = folders.fd(folderOf(file.target));
            if (file.existed)
                removeAt(folder, fileOf(file.backup));
            removeAt(folder, fileOf(file.staged));
        }
    } else {
        // First every target goes back, and only then the staged files go:
        // a second settling (after a crash in this one) finds the same
        // targets placed or old, and goes back again.
        for (std::size_t i = 0; i < journal.files.size() && journal.phase == PatchJournal::Phase::Commit; ++i) {
            const PatchJournal::File& file = journal.files[i];
            const int folder = folders.fd(folderOf(file.target));
            const std::string target = fileOf(file.target);
            const std::string backup = fileOf(file.backup);
            if (!file.existed) {
                // A target that does not hold the patch's content was not put there by it, so it
                // is left alone.
                if (isPlaced[i])
                    removeAt(folder, target);
                continue;
            }
            // Placed, or lost: the backup returns. Placed with its backup
            // gone: an earlier settling put it back.
            if ((isPlaced[i] || !existsAt(folder, target)) && existsAt(folder, backup)
                && ::renameat(folder, backup.c_str(), folder, target.c_str()) != 0) {
                logLine("cannot put back " + file.target + "; it is kept as " + file.backup);
                folders.syncAll();
                return Settled::Failed;
            }
        }
        // The returned targets must be on disk before the staged files and remaining backups go.
        folders.syncAll();
        for (const PatchJournal::File& file : journal.files) {
            const int folder = folders.fd(folderOf(file.target));
            // A backup is still here when its target was never replaced, so the rename above was
            // skipped.
            if (file.existed && journal.phase == PatchJournal::Phase::Commit)
                removeAt(folder, fileOf(file.backup)); // a link or copy of the target, which is the old file
            removeAt(folder, fileOf(file.staged));
        }
        // Inner folders first: for "a" then "a/b" in the list, "a/b" goes first, which leaves "a"
        // empty and removable.
        for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
            const int parent = folders.fd(folderOf(*it));
            if (parent >= 0)
                ::unlinkat(parent, fileOf(*it).c_str(), AT_REMOVEDIR); // only when empty
        }
    }
    // Has to come before the journal's removal: otherwise a power cut could lose these changes and
    // the journal that would repeat them.
    folders.syncAll();

    if (::unlinkat(root.fd(), kJournalName, 0) != 0 && errno != ENOENT) {
        logLine("cannot remove the update journal");
        return Settled::Failed;
    }
    syncOpenFolder(root.fd(), "the program folder");
    return forward ? Settled::RolledForward : Settled::RolledBack;
}

// Checks the lock, then the file, then its text; each failure before settleJournal returns with
// program files unchanged.
Recovery recoverUpdateJournal(const std::string& programFolder, const UpdateFolderLock& lock, std::string* why)
{
    if (!lock.held())
        return Recovery::Busy;
    const ConfinedFolder root(programFolder);
    if (!root.valid())
        return Recovery::Failed;
    const std::string temporary = std::string(kJournalName) + kTemporarySuffix;
    ::unlinkat(root.fd(), temporary.c_str(), 0); // a journal never finished: nothing was done after it

    const std::string shown = joinPath(programFolder, kJournalName);
    std::string problem;
    const Descriptor fd(::openat(root.fd(), kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT)
        return Recovery::NoJournal;
    // Settling deletes and renames program files: only a journal this
    // user's own updates could have written is followed.
    struct stat info {};
    // O_NOFOLLOW makes opening a link fail with ELOOP. The fstat in the second test also fills
    // info for the two tests after it, so their order matters.
    if (!fd.valid() && errno == ELOOP)
        problem = "it is a link";
    else if (fd.valid() && ::fstat(fd.get(), &info) == 0 && !S_ISREG(info.st_mode))
        problem = "it is not a plain file";
    else if (fd.valid() && info.st_uid != ::geteuid())
        problem = "it belongs to another user";
    else if (fd.valid() && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = "others may write it";
    if (!problem.empty()) {
        logLine("the update journal " + shown + " is not followed: " + problem + "; it was kept and nothing was changed");
        if (why)
            *why = problem;
        return Recovery::Untrusted;
    }

    std::string text;
    PatchJournal journal;
    if (!fd.valid())
        problem = "it cannot be opened";
    else if (readJournalText(fd.get(), &text, &problem))
        PatchJournal::parse(text, &journal, &problem);
    if (!problem.empty()) {
        logLine("the update journal " + shown + " cannot be read: " + problem + "; it was kept for inspection");
        if (why)
            *why = problem;
        return Recovery::Unreadable;
    }

    switch (settleJournal(programFolder, journal)) {
    case Settled::RolledBack:
        logLine("the interrupted patch " + journal.patch + " was rolled back");
        return Recovery::RolledBack;
    case Settled::RolledForward:
        logLine("the interrupted patch " + journal.patch + " was completed");
        return Recovery::RolledForward;
    case Settled::Refused:
        problem = "it names a folder outside the program folder";
        logLine("the update journal " + shown + " is not followed: " + problem + "; it was kept and nothing was changed");
        if (why)
            *why = problem;
        return Recovery::Untrusted;
    // The reason was logged where settling failed.
    case Settled::Failed:
        break;
    }
    return Recovery::Failed;
}

// Takes the lock for the length of this call, so that no update can start while the journal is
// being settled.
Recovery finishInterruptedUpdate(const std::string& programFolder)
{
    UpdateFolderLock lock(programFolder);
    if (!lock.held()) {
        // Either an update runs now, or the folder cannot be opened.
        struct stat info {};
        // Without the lock the journal is merely looked for: if it is there the answer is Busy,
        // otherwise there is nothing to wait for. lstat lets a link under that name count as
        // present.
        return ::lstat(joinPath(programFolder, kJournalName).c_str(), &info) == 0 ? Recovery::Busy
                                                                                   : Recovery::NoJournal;
    }
    return recoverUpdateJournal(programFolder, lock);
}

} // namespace Updater
