#pragma once

// The records of a decompressed patch payload and the walker that reads and
// checks them. A record, little-endian: type ("IDOM" modify in place,
// "FDDA" add or replace), new size (IDOM only), name length n, name (ended
// by a zero byte inside its n bytes), data length d, data. The list ends
// with a zero type. IDOM data is a run of chunks: signed move from the
// current position, length k, k bytes.
//
// The walker touches nothing outside the buffer it is given: every offset is
// computed in 64 bits and checked before it is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Updater {

struct ModifyChunk {
    std::int32_t move = 0;     // from the current file position
    std::size_t offset = 0;    // of the chunk's bytes in the payload
    std::uint32_t length = 0;
};

struct PatchRecord {
    enum class Type { Modify, Add };

    static constexpr char kTypeModify[4] = {'I', 'D', 'O', 'M'};
    static constexpr char kTypeAdd[4] = {'F', 'D', 'D', 'A'};

    Type type = Type::Add;
    std::uint32_t newSize = 0;       // Modify: the file's length afterwards
    std::string name;                // relative, "/" between segments
    std::size_t dataOffset = 0;      // in the payload
    std::uint32_t dataLength = 0;
    std::vector<ModifyChunk> chunks; // Modify only
};

// A record name that stays inside the program folder by its text: not
// empty, no leading "/", no "\" or ":", no empty, "." or ".." segment.
bool isSafeRecordName(const std::string& name);

// Reads every record of `payload` up to its zero end. False, with the reason
// in `why`, when a record or chunk reaches past its container, the zero end
// is missing, a type is unknown, a name fails isSafeRecordName, or a move
// would go before the start of the file.
bool walkPatchRecords(const unsigned char* payload, std::size_t size, std::vector<PatchRecord>* records,
                      std::string* why);

} // namespace Updater
