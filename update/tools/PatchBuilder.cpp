#include "PatchBuilder.h"

#include <memory>
#include <stdexcept>

#include <bzlib.h>
#include <lzo/lzo1x.h>

namespace PatchMaker {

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
        out += le32(static_cast<std::uint32_t>(chunk.move));
        out += le32(static_cast<std::uint32_t>(chunk.bytes.size()));
        out += chunk.bytes;
    }
    return out;
}

void PatchBuilder::addFile(const std::string& name, const std::string& content)
{
    m_records += recordBytes("FDDA", 0, name, content);
}

void PatchBuilder::modifyFile(const std::string& name, std::uint32_t newSize, const std::vector<Chunk>& chunks)
{
    m_records += recordBytes("IDOM", newSize, name, chunkBytes(chunks));
}

void PatchBuilder::addRawRecord(const std::string& bytes)
{
    m_records += bytes;
}

std::string PatchBuilder::payload() const
{
    return m_records + le32(0);
}

std::string compressPayload(Compression compression, const std::string& payload)
{
    if (compression == Compression::Bzip2) {
        // bzip2's own bound: 1 % more plus 600 bytes.
        unsigned int size = static_cast<unsigned int>(payload.size() + payload.size() / 100 + 601);
        std::string out(size, '\0');
        const int rc = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(payload.data()),
                                                static_cast<unsigned int>(payload.size()), 9, 0, 0);
        if (rc != BZ_OK)
            throw std::runtime_error("bzip2 compression failed");
        out.resize(size);
        return out;
    }
    if (lzo_init() != LZO_E_OK)
        throw std::runtime_error("LZO cannot start");
    // LZO1X's documented worst case: size + size / 16 + 64 + 3.
    lzo_uint size = payload.size() + payload.size() / 16 + 64 + 3;
    std::string out(size, '\0');
    std::unique_ptr<unsigned char[]> work(new unsigned char[LZO1X_1_MEM_COMPRESS]);
    const int rc = lzo1x_1_compress(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                    reinterpret_cast<unsigned char*>(out.data()), &size, work.get());
    if (rc != LZO_E_OK)
        throw std::runtime_error("LZO compression failed");
    out.resize(size);
    return out;
}

std::string buildPatchFile(Compression compression, std::uint32_t version, const std::string& payload,
                           const std::int64_t announcedSize)
{
    std::string out = compression == Compression::Bzip2 ? "ZBBB" : "DUBB";
    out += le32(version);
    out += le32(static_cast<std::uint32_t>(announcedSize >= 0 ? announcedSize : static_cast<std::int64_t>(payload.size())));
    out += compressPayload(compression, payload);
    return out;
}

} // namespace PatchMaker
