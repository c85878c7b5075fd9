/*
 * Applies one downloaded patch file: checks its signature, unpacks its payload and puts the files
 * it carries in place through a transaction. applyPatchFile runs the steps in a fixed order, each
 * relying on what the steps before have accepted: the signature covers the raw bytes, the header
 * gives the size for decompression, the walked records are staged, and the staged version file is
 * read before the commit. A failed check logs its reason and returns false. applyModifyChunks
 * writes a run of positioned chunks to an open descriptor.
 */
#include "PatchApplier.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <bzlib.h>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatchRecord.h"
#include "SignedScript.h"
#include "PathText.h"
#include "RegularFile.h"
#include "UpdateLog.h"
#include "UpdateSignature.h"
#include "VersionFile.h"

namespace Updater {

namespace {

constexpr std::size_t kBzip2Margin = 600;
constexpr std::size_t kLzoMargin = 16;
constexpr std::size_t kMaxSignatureFile = 4096;

// The values go to stepWord as they stand, so renumbering them changes what the status callback is
// given.
enum Step { OpeningPatch = 5, PayloadRead = 6, Decompressed = 7, AddingFile = 8, ModifyingFile = 9 };

void report(const StatusCallback& status, int step)
{
    if (status)
        status(stepWord(step));
}

// The whole file, when it is a regular file of at most `limit` bytes.
// A pipe in the file's place is refused, never waited on.
bool readFile(const std::string& path, std::size_t limit, std::string* bytes, bool* tooBig)
{
    *tooBig = false;
    const Platform::Descriptor fd = Platform::openRegularFile(path.c_str());
    if (!fd.valid())
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return false;
    // The size is tested before the resize, so a file above the limit costs no memory. With a
    // limit of 4096, a file of 4096 bytes is read and one of 4097 sets tooBig.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        *tooBig = true;
        return false;
    }
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::read(fd.get(), &(*bytes)[done], bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // shorter than its size said
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Keeps the joined path directly inside the download folder. A NUL is refused because c_str()
// would end there, and the file opened would not be the one the name spells out.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool refuse(const std::string& fileName, const std::string& why)
{
    logLine("patch " + fileName + " refused: " + why);
    return false;
}

} // namespace

// Each chunk is a signed 32-bit move, a 32-bit size and that many bytes. The move counts from the
// end of the previous chunk, not from the start of the file: move 10 with size 4 writes bytes 10
// to 13 and leaves the position at 14, and a following move of -4 writes at 10 again. Chunks
// written before a bad one stay written when this returns false.
bool applyModifyChunks(const unsigned char* data, std::uint32_t length, int fd)
{
    std::uint64_t offset = 0;
    std::int64_t position = 0;
    while (offset < length) {
        if (offset + 8 > length)
            return false;
        const std::int32_t move = static_cast<std::int32_t>(readLe32(data + offset));
        const std::uint32_t size = readLe32(data + offset + 4);
        // offset is 64 bits wide, so a size near 4 GiB cannot wrap the sum and pass the test.
        if (offset + 8 + size > length)
            return false;
        position += move;
        if (position < 0)
            return false;
        const unsigned char* bytes = data + offset + 8;
        std::uint32_t left = size;
        off_t at = static_cast<off_t>(position);
        while (left > 0) {
            const ssize_t n = ::pwrite(fd, bytes, left, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            left -= static_cast<std::uint32_t>(n);
            at += n;
        }
        position += size;
        offset += 8 + std::uint64_t(size);
    }
    return true;
}

bool decompressPayload(const PatchFileHeader& header, const unsigned char* compressed, std::size_t compressedSize,
                       std::string* output)
{
    const std::size_t announced = header.decompressedSize;
    if (header.compression == PatchFileHeader::Compression::Bzip2) {
        if (compressedSize > 0xFFFFFFFFu)
            return false;
        // The margin lets a slightly longer output finish and be caught by the comparison below:
        // with 1000 announced the buffer holds 1600, and a payload of 1001 bytes unpacks but is
        // refused. A failed allocation returns false here instead of throwing.
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[announced + kBzip2Margin]);
        if (!buffer)
            return false;
        unsigned int produced = static_cast<unsigned int>(announced + kBzip2Margin);
        const int rc = BZ2_bzBuffToBuffDecompress(buffer.get(), &produced,
                                                  const_cast<char*>(reinterpret_cast<const char*>(compressed)),
                                                  static_cast<unsigned int>(compressedSize), 0, 0);
        if (rc != BZ_OK || produced != announced)
            return false;
        output->assign(buffer.get(), produced);
        return true;
    }

    // LZO must be initialised before its first use. This happens once per process, and a failure
    // is remembered, so later LZO payloads are refused without another try.
    static std::once_flag lzoStarted;
    static bool lzoReady = false;
    std::call_once(lzoStarted, [] { lzoReady = lzo_init() == LZO_E_OK; });
    if (!lzoReady)
        return false;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[announced + kLzoMargin]);
    if (!buffer)
        return false;
    lzo_uint produced = announced + kLzoMargin;
    const int rc = lzo1x_decompress_safe(compressed, compressedSize, buffer.get(), &produced, nullptr);
    if (rc != LZO_E_OK || produced != announced)
        return false;
    output->assign(reinterpret_cast<const char*>(buffer.get()), produced);
    return true;
}

bool applyPatchFile(const std::string& fileName, std::uint32_t version, std::uint32_t installedVersion,
                    const StatusCallback& status, const std::string& publicKey, const UpdaterState& state,
                    const PatchApplyOptions& options)
{
    report(status, OpeningPatch);
    if (!isPlainFileName(fileName))
        return refuse(fileName, "not a plain file name");

    const std::string path = joinPath(state.downloadFolder, fileName);
    std::string patch;
    bool tooBig = false;
    if (!readFile(path, kMaxPatchFileSize, &patch, &tooBig))
        return refuse(fileName, tooBig ? "larger than 512 MiB" : "cannot be read");
    report(status, PayloadRead);

    // Nothing of the patch is interpreted before its signature holds.
    if (publicKey.empty())
        return refuse(fileName, kNoUpdateKeyMessage);
    std::string signature;
    if (!readFile(path + ".sig", kMaxSignatureFile, &signature, &tooBig))
        return refuse(fileName, "no readable signature beside it");
    // The signature is checked over the bytes in memory, and the same bytes are parsed below, so a
    // change to the file on disk after the read has no effect.
    if (!verifyUpdateSignature(patch, signature, publicKey))
        return refuse(fileName, "the signature does not hold");

    PatchFileHeader header;
    const auto* bytes = reinterpret_cast<const unsigned char*>(patch.data());
    if (!PatchFileHeader::read(bytes, patch.size(), &header))
        return refuse(fileName, "shorter than its header or of unknown kind");
    if (header.version != version)
        return refuse(fileName, "its version is not the one the patch list names");
    // Must stay ahead of decompressPayload, which allocates the announced size before it unpacks
    // anything.
    if (header.decompressedSize > kMaxDecompressedSize)
        return refuse(fileName, "announces more than 1 GiB");

    std::string payload;
    if (!decompressPayload(header, bytes + PatchFileHeader::kSize, patch.size() - PatchFileHeader::kSize, &payload))
        return refuse(fileName, "its payload does not decompress to the announced size");
    report(status, Decompressed);
    // Swapping with an empty string gives the compressed bytes back before staging, which clear()
    // need not do. The pointer named bytes must not be used after this.
    std::string().swap(patch);

    PatchBinding binding;
    std::vector<PatchRecord> records;
    std::string why;
    const auto* data = reinterpret_cast<const unsigned char*>(payload.data());
    if (!walkPatchRecords(data, payload.size(), &binding, &records, &why))
        return refuse(fileName, why);
    // A patch changes one version into the next: skipped or replayed, it
    // would change files it was not made for.
    if (binding.targetVersion != header.version)
        return refuse(fileName, "the version it makes is not the one its header names");
    // With version 7 installed, a patch from 7 to 8 passes; run again at 8, its base of 7 no
    // longer matches and it is refused.
    if (binding.baseVersion != installedVersion)
        return refuse(fileName, "it applies to another version than the installed one");

    // The whole payload has been walked by now, so a malformed record at its end is found before
    // the first file is staged. The records are staged out of data, so payload must stay unchanged
    // until the loop ends.
    PatchTransaction transaction(state.recordRoot, fileName, options.commitRename, options.afterRename);
    if (!transaction.begin(records))
        return refuse(fileName, "its files cannot be staged");
    for (const PatchRecord& record : records) {
        report(status, record.type == PatchRecord::Type::Add ? AddingFile : ModifyingFile);
        if (!transaction.stage(record, data))
            return refuse(fileName, "a record could not be staged: " + record.name);
    }
    // The installed version is what the next patch binds to: a patch that
    // left it alone would be applied again at every run, one that wrote
    // another would stop every later patch.
    const std::string stagedVersion = transaction.stagedPath(kVersionFilePath);
    if (stagedVersion.empty())
        return refuse(fileName, std::string("it does not write ") + kVersionFilePath);
    // Reading the staged copy finds a wrong version while commit() has not yet been called.
    if (readLocalVersion(stagedVersion) != binding.targetVersion)
        return refuse(fileName, std::string("its ") + kVersionFilePath + " does not name the version it makes");
    if (!transaction.commit())
        return refuse(fileName, "the staged files could not be put in place");
    // Reads the version again from its final place, since the check above saw only the staged
    // copy.
    const std::uint32_t made = readLocalVersion(joinPath(state.recordRoot, kVersionFilePath));
    if (made != binding.targetVersion)
        return refuse(fileName, "after it the installed version is " + versionText(made) + ", not the "
                                    + versionText(binding.targetVersion) + " it makes");

    // The script runs only when this patch wrote it, so one left by an earlier patch is not
    // started again. It comes after the version check, and its outcome is not part of the result.
    if (transaction.wrote(kScriptName))
        runSignedScript(state.recordRoot, publicKey, options.scriptWait);
    return true;
}

} // namespace Updater
