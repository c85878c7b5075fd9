#pragma once

// The records of a decompressed patch payload and the walker that reads and
// checks them. Little-endian throughout.
//
// The payload begins with the binding record, which ties the patch to the
// one installed version it applies to:
//   "DNIB", base version (packed: the version the patch applies to),
//   target version (packed: the version it makes, the header's).
// Then the file records, ended by a zero type:
//   "FDDA" (add or replace a whole file): type, 4 unused bytes, name length
//   n, name (ended by a zero byte inside its n bytes), data length d, data.
//   "IDOM" (modify a file in place): type, new size, name length n, name,
//   size before (4 bytes), SHA-256 before (32), SHA-256 after (32), data
//   length d, data. The file must have that size and digest before the
//   record and has the new size and the digest after it. The data is a run
//   of chunks: signed move from the current position, length k, k bytes.
//
// The walker touches nothing outside the buffer it is given: every offset is
// computed in 64 bits and checked before it is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Sha256.h"

namespace Updater {

struct ModifyChunk {
    std::int32_t move = 0;     // from the current file position
    std::size_t offset = 0;    // of the chunk's bytes in the payload
    std::uint32_t length = 0;
};

// The binding record.
struct PatchBinding {
    static constexpr char kType[4] = {'D', 'N', 'I', 'B'};
    static constexpr std::size_t kSize = 12;

    std::uint32_t baseVersion = 0;
    std::uint32_t targetVersion = 0;
};

struct PatchRecord {
    enum class Type { Modify, Add };

    static constexpr char kTypeModify[4] = {'I', 'D', 'O', 'M'};
    static constexpr char kTypeAdd[4] = {'F', 'D', 'D', 'A'};

    // Bytes between a modify record's name and its data length.
    static constexpr std::size_t kModifyCheckSize = 4 + 32 + 32;

    Type type = Type::Add;
    std::uint32_t newSize = 0;       // Modify: the file's length afterwards
    std::string name;                // relative, "/" between segments
    std::uint32_t sizeBefore = 0;    // Modify only
    Sha256Digest digestBefore {};    // Modify only
    Sha256Digest digestAfter {};     // Modify only
    std::size_t dataOffset = 0;      // in the payload
    std::uint32_t dataLength = 0;
    std::vector<ModifyChunk> chunks; // Modify only
};

// A record name that stays inside the program folder by its text: not
// empty, no leading "/", no "\", ":" or zero byte, no empty, "." or ".."
// segment. The updater checks every name it reads with it, and the maker's
// tools every name they write.
bool isSafeRecordName(const std::string& name);

// Reads the binding record and every file record of `payload` up to its
// zero end. False, with the reason in `why`, when the payload does not begin
// with the binding record or holds a second one, a record or chunk reaches
// past its container, the zero end is missing, a type is unknown, a name
// fails isSafeRecordName, or a move would go before the start of the file.
bool walkPatchRecords(const unsigned char* payload, std::size_t size, PatchBinding* binding,
                      std::vector<PatchRecord>* records, std::string* why);

} // namespace Updater
