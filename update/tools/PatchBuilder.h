#pragma once

// Builds patch files: the maker's side of PatchFileHeader and PatchRecord.
// The patchtool program and the tests use it. A patch is bound to the
// version it applies to: its payload begins with the binding record, and
// each modify record carries the size and SHA-256 of its file before and
// after, which the builder computes from the base version's files and the
// records before it. Failures throw std::runtime_error (a maker's tool
// stops at the first one).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Sha256.h"

namespace PatchMaker {

struct Chunk {
    std::int32_t move = 0; // from the current position
    std::string bytes;
};

// What a modify record says of its file.
struct ModifyCheck {
    std::uint32_t sizeBefore = 0;
    Updater::Sha256Digest before {};
    Updater::Sha256Digest after {};
};

// A file of the base version by its record name; none when it does not exist.
using BaseReader = std::function<std::optional<std::string>(const std::string& name)>;

// The files under `folder` (the installed base version).
BaseReader folderReader(const std::string& folder);

class PatchBuilder {
public:
    // A patch that turns `baseVersion` into `targetVersion` (both packed);
    // modify records read the file they change from `base`.
    PatchBuilder(std::uint32_t baseVersion, std::uint32_t targetVersion, BaseReader base = BaseReader());

    // Names are relative, "/" between folders; one the updater would refuse
    // (Updater::isSafeRecordName) throws, and so does any record of it.

    // An "FDDA" record: the whole content of `name`.
    void addFile(const std::string& name, const std::string& content);
    // An "IDOM" record: `chunks` applied in order, then the file cut or
    // extended to `newSize`; its check computed from the file as the base
    // and the earlier records leave it (throws when there is no such file).
    void modifyFile(const std::string& name, std::uint32_t newSize, const std::vector<Chunk>& chunks);
    // The same with the check given, for patches a well-behaved maker would
    // not write.
    void modifyFile(const std::string& name, std::uint32_t newSize, const std::vector<Chunk>& chunks,
                    const ModifyCheck& check);
    // Any record bytes, names unchecked (for patches the updater must refuse).
    void addRawRecord(const std::string& bytes);

    // The binding record, the records and the zero end.
    std::string payload() const;
    // The records and the zero end alone: an unbound payload.
    std::string unboundPayload() const;

    std::uint32_t targetVersion() const { return m_target; }

    // Whether the records write the version file, and the version it then
    // names (packed; 0 when it names none).
    bool writesVersionFile() const;
    std::uint32_t madeVersion() const;

    // A record's bytes in the "FDDA" layout (name gets its zero end added).
    static std::string recordBytes(const char type[4], std::uint32_t newSize, const std::string& name,
                                   const std::string& data);
    static std::string modifyRecordBytes(std::uint32_t newSize, const std::string& name, const ModifyCheck& check,
                                         const std::string& data);
    static std::string bindingBytes(std::uint32_t baseVersion, std::uint32_t targetVersion);
    static std::string chunkBytes(const std::vector<Chunk>& chunks);
    // What the updater makes of `before` with these chunks and new size.
    static std::string applyChunks(const std::string& before, std::uint32_t newSize, const std::vector<Chunk>& chunks);

private:
    std::string current(const std::string& name) const;

    std::uint32_t m_base;
    std::uint32_t m_target;
    BaseReader m_reader;
    std::map<std::string, std::string> m_written; // files as the records so far leave them
    std::string m_records;
};

enum class Compression { Lzo1x, Bzip2 };

// "DUBB" or "ZBBB", the packed version, the payload's size, then the
// compressed payload. `announcedSize` replaces the payload's size when set.
std::string buildPatchFile(Compression compression, std::uint32_t version, const std::string& payload,
                           const std::int64_t announcedSize = -1);

// The same for a builder's payload and target version.
std::string buildPatchFile(Compression compression, const PatchBuilder& builder);

std::string compressPayload(Compression compression, const std::string& payload);

std::string le32(std::uint32_t value);

} // namespace PatchMaker
