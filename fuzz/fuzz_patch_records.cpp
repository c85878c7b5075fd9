// A decompressed patch payload: the record walker must refuse or accept it
// without reading outside the buffer, and everything it accepts must lie
// inside the buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PatchRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Updater::PatchBinding binding;
    std::vector<Updater::PatchRecord> records;
    std::string why;
    if (!Updater::walkPatchRecords(data, size, &binding, &records, &why))
        return 0;
    for (const Updater::PatchRecord& record : records) {
        if (record.dataOffset + record.dataLength > size || !Updater::isSafeRecordName(record.name))
            std::abort();
        for (const Updater::ModifyChunk& chunk : record.chunks) {
            if (chunk.offset < record.dataOffset || chunk.offset + chunk.length > record.dataOffset + record.dataLength)
                std::abort();
        }
    }
    return 0;
}
