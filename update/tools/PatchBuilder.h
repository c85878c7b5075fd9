#pragma once

// Builds patch files: the maker's side of PatchFileHeader and PatchRecord.
// The patchtool program and the tests use it. Failures throw
// std::runtime_error (a maker's tool stops at the first one).

#include <cstdint>
#include <string>
#include <vector>

namespace PatchMaker {

struct Chunk {
    std::int32_t move = 0; // from the current position
    std::string bytes;
};

class PatchBuilder {
public:
    // An "FDDA" record: the whole content of `name`.
    void addFile(const std::string& name, const std::string& content);
    // An "IDOM" record: `chunks` applied in order, then the file cut or
    // extended to `newSize`.
    void modifyFile(const std::string& name, std::uint32_t newSize, const std::vector<Chunk>& chunks);
    // Any record bytes, for payloads a well-behaved maker would not write.
    void addRawRecord(const std::string& bytes);

    // The records followed by the zero end.
    std::string payload() const;

    // A record's bytes (name gets its zero end added).
    static std::string recordBytes(const char type[4], std::uint32_t newSize, const std::string& name,
                                   const std::string& data);
    static std::string chunkBytes(const std::vector<Chunk>& chunks);

private:
    std::string m_records;
};

enum class Compression { Lzo1x, Bzip2 };

// "DUBB" or "ZBBB", the packed version, the payload's size, then the
// compressed payload. `announcedSize` replaces the payload's size when set.
std::string buildPatchFile(Compression compression, std::uint32_t version, const std::string& payload,
                           const std::int64_t announcedSize = -1);

std::string compressPayload(Compression compression, const std::string& payload);

std::string le32(std::uint32_t value);

} // namespace PatchMaker
