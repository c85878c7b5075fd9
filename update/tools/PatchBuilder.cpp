/*
 * Lays out update patches as bytes and packs them into a patch file. PatchBuilder appends finished
 * records to m_records, while m_written keeps the content those records leave behind, so a later
 * modify record starts from the earlier result instead of the base version. Records therefore have
 * to be added in the order they are to be applied. payload() puts the binding before the records
 * and a zero word after them, and buildPatchFile() compresses that behind an uncompressed header.
 */
#include "PatchBuilder.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <bzlib.h>
#include <lzo/lzo1x.h>

#include "PatchRecord.h"
#include "VersionFile.h"

namespace PatchMaker {

// Lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
std::string le32(std::uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string PatchBuilder::recordBytes(const char type[4], std::uint32_t newSize, const std::string& name,
                                      const std::string& data)
{
    std::string out(type, 4);
    out += le32(newSize);
    // The stored length counts the zero end, so "a.txt" is announced as 6.
    out += le32(static_cast<std::uint32_t>(name.size() + 1));
    out += name;
    out += '\0';
    out += le32(static_cast<std::uint32_t>(data.size()));
    out += data;
    return out;
}

std::string PatchBuilder::chunkBytes(const std::vector<Chunk>& chunks)
{
    std::string out;
    for (const Chunk& chunk : chunks) {
        // A negative move is stored as two's complement: -1 becomes FF FF FF FF.
        out += le32(static_cast<std::uint32_t>(chunk.move));
        out += le32(static_cast<std::uint32_t>(chunk.bytes.size()));
        out += chunk.bytes;
    }
    return out;
}

std::string PatchBuilder::modifyRecordBytes(std::uint32_t newSize, const std::string& name, const ModifyCheck& check,
                                            const std::string& data)
{
    std::string out("IDOM", 4);
    out += le32(newSize);
    out += le32(static_cast<std::uint32_t>(name.size() + 1));
    out += name;
    out += '\0';
    // The check sits between the name and the data size, which is where this layout departs from
    // recordBytes().
    out += le32(check.sizeBefore);
    out.append(reinterpret_cast<const char*>(check.before.data()), check.before.size());
    out.append(reinterpret_cast<const char*>(check.after.data()), check.after.size());
    out += le32(static_cast<std::uint32_t>(data.size()));
    out += data;
    return out;
}

std::string PatchBuilder::bindingBytes(std::uint32_t baseVersion, std::uint32_t targetVersion)
{
    return std::string("DNIB", 4) + le32(baseVersion) + le32(targetVersion);
}

// Each move counts from the end of the chunk before it. With "abcdef", the chunks (2, "XY") and
// (-1, "Z") write at 2 and then at 4 - 1 = 3, giving "abXZef"; a newSize of 4 leaves "abXZ".
std::string PatchBuilder::applyChunks(const std::string& before, std::uint32_t newSize, const std::vector<Chunk>& chunks)
{
    std::string file = before;
    std::int64_t position = 0;
    for (const Chunk& chunk : chunks) {
        position += chunk.move;
        if (position < 0)
            throw std::runtime_error("a chunk moves before the start of the file");
        const std::size_t at = static_cast<std::size_t>(position);
        // A chunk may start or end past the end of the file; the gap is filled with zero bytes.
        // The replace below then overwrites in place and shifts nothing.
        if (file.size() < at + chunk.bytes.size())
            file.resize(at + chunk.bytes.size(), '\0');
        file.replace(at, chunk.bytes.size(), chunk.bytes);
        position += static_cast<std::int64_t>(chunk.bytes.size());
    }
    // Done last, so bytes that chunks wrote beyond newSize are cut off again.
    file.resize(newSize, '\0');
    return file;
}

BaseReader folderReader(const std::string& folder)
{
    // The folder is captured by value, so the reader may outlive the argument. An empty file gives
    // an empty string, which current() tells apart from a file that cannot be opened.
    return [folder](const std::string& name) -> std::optional<std::string> {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
}

PatchBuilder::PatchBuilder(std::uint32_t baseVersion, std::uint32_t targetVersion, BaseReader base)
    : m_base(baseVersion), m_target(targetVersion), m_reader(std::move(base))
{
}

std::string PatchBuilder::current(const std::string& name) const
{
    // What the records have written wins over the base version, so two modify records of one file
    // build on each other, and a file added by this patch can be modified too.
    const auto written = m_written.find(name);
    if (written != m_written.end())
        return written->second;
    std::optional<std::string> content;
    if (m_reader)
        content = m_reader(name);
    if (!content)
        throw std::runtime_error("the base version has no file " + name + " to modify");
    return *content;
}

bool PatchBuilder::writesVersionFile() const
{
    return m_written.count(Updater::kVersionFilePath) != 0;
}

std::uint32_t PatchBuilder::madeVersion() const
{
    // 0 also stands for a version file that was never written; writesVersionFile() tells the two
    // cases apart.
    const auto written = m_written.find(Updater::kVersionFilePath);
    return written == m_written.end() ? 0 : Updater::versionOfText(written->second);
}

namespace {

// The updater refuses a patch with a name that could leave the program
// folder; such a patch is not made.
void requireSafeName(const std::string& name)
{
    if (!Updater::isSafeRecordName(name))
        throw std::runtime_error("not a name inside the program folder: " + name);
}

} // namespace

void PatchBuilder::addFile(const std::string& name, const std::string& content)
{
    requireSafeName(name);
    m_records += recordBytes("FDDA", 0, name, content);
    m_written[name] = content;
}

// Whatever can be refused here, the name, a missing file or a bad chunk, throws before m_records
// and m_written change, so the two stay in step.
void PatchBuilder::modifyFile(const std::string& name, std::uint32_t newSize, const std::vector<Chunk>& chunks)
{
    requireSafeName(name);
    const std::string before = current(name);
    // sizeBefore has 32 bits; the cast below would silently drop the upper part of a larger size.
    if (before.size() > 0xFFFFFFFFu)
        throw std::runtime_error(name + " is 4 GiB or more");
    const std::string after = applyChunks(before, newSize, chunks);
    ModifyCheck check;
    check.sizeBefore = static_cast<std::uint32_t>(before.size());
    check.before = Updater::Sha256::of(before);
    check.after = Updater::Sha256::of(after);
    m_records += modifyRecordBytes(newSize, name, check, chunkBytes(chunks));
    m_written[name] = after;
}

void PatchBuilder::modifyFile(const std::string& name, std::uint32_t newSize, const std::vector<Chunk>& chunks,
                              const ModifyCheck& check)
{
    requireSafeName(name);
    // m_written is left alone, so a later modify record and madeVersion() do not see what this
    // record does.
    m_records += modifyRecordBytes(newSize, name, check, chunkBytes(chunks));
}

void PatchBuilder::addRawRecord(const std::string& bytes)
{
    m_records += bytes;
}

std::string PatchBuilder::payload() const
{
    return bindingBytes(m_base, m_target) + unboundPayload();
}

std::string PatchBuilder::unboundPayload() const
{
    // The zero word stands where the next record's type would be. Without any records payload() is
    // 16 bytes: 12 of binding and these 4.
    return m_records + le32(0);
}

std::string compressPayload(Compression compression, const std::string& payload)
{
    if (compression == Compression::Bzip2) {
        // bzip2's own bound: 1 % more plus 600 bytes.
        unsigned int size = static_cast<unsigned int>(payload.size() + payload.size() / 100 + 601);
        // size goes in as the room available and comes back as the length used, hence the resize
        // after the call. For 1000 bytes the room is 1000 + 10 + 601 = 1611; the one byte above
        // 600 makes up for the division rounding down.
        std::string out(size, '\0');
        const int rc = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(payload.data()),
                                                static_cast<unsigned int>(payload.size()), 9, 0, 0);
        if (rc != BZ_OK)
            throw std::runtime_error("bzip2 compression failed");
        out.resize(size);
        return out;
    }
    // LZO requires this call before its other functions; repeating it for each payload does no
    // harm.
    if (lzo_init() != LZO_E_OK)
        throw std::runtime_error("LZO cannot start");
    // LZO1X's documented worst case: size + size / 16 + 64 + 3.
    lzo_uint size = payload.size() + payload.size() / 16 + 64 + 3;
    std::string out(size, '\0');
    // Scratch memory the compressor needs during the call; it is kept on the heap because of its
    // size.
    std::unique_ptr<unsigned char[]> work(new unsigned char[LZO1X_1_MEM_COMPRESS]);
    const int rc = lzo1x_1_compress(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                    reinterpret_cast<unsigned char*>(out.data()), &size, work.get());
    if (rc != LZO_E_OK)
        throw std::runtime_error("LZO compression failed");
    out.resize(size);
    return out;
}

std::string buildPatchFile(Compression compression, const PatchBuilder& builder)
{
    return buildPatchFile(compression, builder.targetVersion(), builder.payload());
}

std::string buildPatchFile(Compression compression, std::uint32_t version, const std::string& payload,
                           const std::int64_t announcedSize)
{
    std::string out = compression == Compression::Bzip2 ? "ZBBB" : "DUBB";
    out += le32(version);
    // Any negative announcedSize means the real size, so 0 is a value that can be announced. Only
    // the header changes, not the payload.
    out += le32(static_cast<std::uint32_t>(announcedSize >= 0 ? announcedSize : static_cast<std::int64_t>(payload.size())));
    out += compressPayload(compression, payload);
    return out;
}

} // namespace PatchMaker
