#include "PatchTransaction.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatchApplier.h"
#include "UpdateLog.h"

namespace fs = std::filesystem;

namespace Updater {

namespace {

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool closeChecked(int fd)
{
    return ::close(fd) == 0;
}

bool writeAllAt(int fd, const unsigned char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Copies the file at `from` into the open, empty file `to`.
bool copyInto(const std::string& from, int to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    unsigned char buffer[65536];
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAllAt(to, buffer, static_cast<std::size_t>(n), offset)) {
            ok = false;
            break;
        }
        offset += n;
    }
    ::close(in); // read-only: nothing to lose
    return ok;
}

// Whether `path` lies inside `folder` (both canonical).
bool isWithin(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    if (relative.empty())
        return false;
    const auto first = relative.begin();
    return first == relative.end() || *first != "..";
}

bool startsWithExecutableMark(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {0, 0, 0, 0};
    const ssize_t n = ::pread(fd, head, sizeof(head), 0);
    ::close(fd);
    if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

} // namespace

PatchTransaction::PatchTransaction(std::string programFolder, std::string backupFolder, RenameFunction rename)
    : m_root(std::move(programFolder))
    , m_backupFolder(std::move(backupFolder))
    , m_rename(std::move(rename))
{
    if (!m_rename) {
        m_rename = [](const std::string& from, const std::string& to) {
            return ::rename(from.c_str(), to.c_str()) == 0;
        };
    }
}

PatchTransaction::~PatchTransaction()
{
    if (!m_committed)
        rollback();
}

std::string PatchTransaction::targetPath(const std::string& name) const
{
    return joinPath(m_root, name);
}

// The real location: the deepest existing folder on the way to the target,
// resolved with its links, and the target itself when it is a link.
bool PatchTransaction::insideProgramFolder(const std::string& name) const
{
    std::error_code error;
    const fs::path root = fs::canonical(m_root.empty() ? "." : m_root, error);
    if (error)
        return false;

    fs::path deepest = m_root.empty() ? fs::path(".") : fs::path(m_root);
    fs::path walk = deepest;
    std::size_t start = 0;
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        walk /= name.substr(start, slash - start);
        if (!fs::is_directory(walk, error))
            break;
        deepest = walk;
        start = slash + 1;
    }
    const fs::path realFolder = fs::canonical(deepest, error);
    if (error || !isWithin(realFolder, root))
        return false;

    const fs::path target = targetPath(name);
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        const fs::path realTarget = fs::weakly_canonical(target, error);
        if (error || !isWithin(realTarget, root))
            return false;
    }
    return true;
}

bool PatchTransaction::createFolders(const std::string& name)
{
    std::size_t start = 0;
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        const std::string folder = targetPath(name.substr(0, slash));
        start = slash + 1;
        if (::mkdir(folder.c_str(), 0755) == 0) {
            m_createdFolders.push_back(folder);
            continue;
        }
        struct stat info {};
        if (errno != EEXIST || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            logLine("cannot create the folder " + folder);
            return false;
        }
    }
    return true;
}

PatchTransaction::StagedFile* PatchTransaction::stagedFile(const PatchRecord& record)
{
    const auto found = m_index.find(record.name);
    if (found != m_index.end())
        return &m_files[found->second];

    if (!insideProgramFolder(record.name)) {
        logLine("the target lies outside the program folder: " + record.name);
        return nullptr;
    }
    StagedFile file;
    file.target = targetPath(record.name);
    struct stat info {};
    if (::stat(file.target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            logLine("the target is not a file: " + record.name);
            return nullptr;
        }
        file.existed = true;
        file.mode = info.st_mode & 07777;
    } else if (record.type == PatchRecord::Type::Modify) {
        logLine("the file to modify does not exist: " + record.name);
        return nullptr;
    }
    if (record.type == PatchRecord::Type::Add && !createFolders(record.name))
        return nullptr;

    std::string pattern = joinPath(parentOf(file.target), ".brivane-staged-XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        logLine("cannot create a staging file beside " + record.name);
        return nullptr;
    }
    file.temp = pattern;
    // Registered before anything else can fail, so that rollback removes it.
    m_index[record.name] = m_files.size();
    m_files.push_back(file);
    bool ok = true;
    if (record.type == PatchRecord::Type::Modify && !copyInto(file.target, fd))
        ok = false;
    if (!closeChecked(fd))
        ok = false;
    if (!ok) {
        logLine("cannot copy the file to modify: " + record.name);
        return nullptr;
    }
    return &m_files.back();
}

bool PatchTransaction::stage(const PatchRecord& record, const unsigned char* payload)
{
    StagedFile* file = stagedFile(record);
    if (file == nullptr)
        return false;

    const int fd = ::open(file->temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        logLine("cannot open the staging file of " + record.name);
        return false;
    }
    bool ok;
    if (record.type == PatchRecord::Type::Modify) {
        ok = applyModifyChunks(payload + record.dataOffset, record.dataLength, fd)
            && ::ftruncate(fd, static_cast<off_t>(record.newSize)) == 0;
    } else {
        ok = ::ftruncate(fd, 0) == 0 && writeAllAt(fd, payload + record.dataOffset, record.dataLength, 0);
    }
    ok = closeChecked(fd) && ok;
    if (!ok)
        logLine("cannot write the staging file of " + record.name);
    return ok;
}

// Permission bits and durability before the file is put in place.
bool PatchTransaction::finishStagedFile(StagedFile& file)
{
    mode_t mode;
    if (file.existed)
        mode = file.mode | S_IWUSR; // the replaced file's bits, writable by its owner
    else
        mode = startsWithExecutableMark(file.temp) ? 0755 : 0644;
    const int fd = ::open(file.temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    return closeChecked(fd) && ok;
}

bool PatchTransaction::createBackupFolder()
{
    // Outer first, remembering the levels made here so they can go again.
    std::vector<std::string> levels;
    for (fs::path p = m_backupFolder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        std::error_code error;
        if (fs::exists(p, error))
            break;
        levels.push_back(p.string());
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        m_createdBackupFolders.push_back(*it);
    }
    struct stat info {};
    return ::stat(m_backupFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void PatchTransaction::removeBackupFolder()
{
    for (auto it = m_createdBackupFolders.rbegin(); it != m_createdBackupFolders.rend(); ++it)
        ::rmdir(it->c_str()); // only when empty: a backup that could not go back stays
    m_createdBackupFolders.clear();
}

bool PatchTransaction::commit()
{
    for (StagedFile& file : m_files) {
        if (!finishStagedFile(file)) {
            logLine("cannot finish the staging file of " + file.target);
            rollback();
            return false;
        }
    }
    if (!createBackupFolder()) {
        logLine("cannot create the backup folder " + m_backupFolder);
        rollback();
        return false;
    }
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        StagedFile& file = m_files[i];
        if (file.existed) {
            file.backup = joinPath(m_backupFolder, std::to_string(i));
            if (!m_rename(file.target, file.backup)) {
                logLine("cannot move aside " + file.target);
                rollback();
                return false;
            }
            file.progress = StagedFile::Progress::MovedAside;
        }
        if (!m_rename(file.temp, file.target)) {
            logLine("cannot put in place " + file.target);
            rollback();
            return false;
        }
        file.progress = StagedFile::Progress::Placed;
    }
    m_committed = true;
    for (const StagedFile& file : m_files) {
        if (!file.backup.empty())
            ::unlink(file.backup.c_str());
    }
    removeBackupFolder();
    return true;
}

void PatchTransaction::rollback()
{
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        StagedFile& file = *it;
        switch (file.progress) {
        case StagedFile::Progress::Placed:
            if (file.existed) {
                if (::rename(file.backup.c_str(), file.target.c_str()) != 0)
                    logLine("cannot put back " + file.target + "; it is kept as " + file.backup);
            } else {
                ::unlink(file.target.c_str());
            }
            break;
        case StagedFile::Progress::MovedAside:
            if (::rename(file.backup.c_str(), file.target.c_str()) != 0)
                logLine("cannot put back " + file.target + "; it is kept as " + file.backup);
            ::unlink(file.temp.c_str());
            break;
        case StagedFile::Progress::Staged:
            ::unlink(file.temp.c_str());
            break;
        }
    }
    m_files.clear();
    m_index.clear();
    for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it)
        ::rmdir(it->c_str());
    m_createdFolders.clear();
    removeBackupFolder();
}

} // namespace Updater
