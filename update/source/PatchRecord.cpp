/*
 * Turns a decompressed patch payload into a version binding and a list of file records, and gives
 * up at the first check that does not hold. walkPatchRecords goes front to back with one position
 * that moves on only after a record has passed. It hands each name to isSafeRecordName and the
 * data of a modify record to walkChunks. File data is not copied: records and chunks carry
 * offsets, so whoever applies them needs the same payload again.
 */
#include "PatchRecord.h"

#include <cstring>

#include "PatchFileHeader.h"

namespace Updater {

bool isSafeRecordName(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // The length 3 keeps the zero byte in the searched set; a string built from the literal alone
    // would end before it.
    if (name.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
        return false;
    std::size_t start = 0;
    // One segment a turn: "a/b" tests "a", then "b". A trailing slash, as in "a/", leaves an empty
    // last segment and is refused.
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string segment = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

namespace {

bool fail(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

bool walkChunks(const unsigned char* payload, std::uint64_t dataOffset, std::uint64_t dataLength,
                PatchRecord* record, std::string* why)
{
    std::uint64_t offset = 0;
    std::int64_t position = 0; // the file position the chunks move
    while (offset < dataLength) {
        // One to seven bytes left over cannot hold a head, so they fail the record.
        if (offset + 8 > dataLength)
            return fail(why, "a chunk head reaches past its record: " + record->name);
        const unsigned char* head = payload + dataOffset + offset;
        ModifyChunk chunk;
        chunk.move = static_cast<std::int32_t>(readLe32(head));
        chunk.length = readLe32(head + 4);
        if (offset + 8 + chunk.length > dataLength)
            return fail(why, "a chunk reaches past its record: " + record->name);
        // Moves count from the end of the previous chunk: move 10 with length 5 leaves 15, so a
        // next move of -15 is accepted and -16 refused.
        position += chunk.move;
        if (position < 0)
            return fail(why, "a chunk moves before the start of the file: " + record->name);
        position += chunk.length;
        chunk.offset = static_cast<std::size_t>(dataOffset + offset + 8);
        record->chunks.push_back(chunk);
        offset += 8 + std::uint64_t(chunk.length);
    }
    return true;
}

} // namespace

bool walkPatchRecords(const unsigned char* payload, std::size_t size, PatchBinding* binding,
                      std::vector<PatchRecord>* records, std::string* why)
{
    // Records are added as they pass, so after a failure the list still holds those before the bad
    // one.
    records->clear();
    const std::uint64_t end = size;
    if (end < PatchBinding::kSize || std::memcmp(payload, PatchBinding::kType, 4) != 0)
        return fail(why, "the patch does not name the version it applies to");
    binding->baseVersion = readLe32(payload + 4);
    binding->targetVersion = readLe32(payload + 8);
    std::uint64_t pos = PatchBinding::kSize;
    for (;;) {
        // Only the type is asked for here, since the zero end is four bytes without a head.
        if (pos + 4 > end)
            return fail(why, "the record list has no zero end");
        const unsigned char* at = payload + pos;
        if (readLe32(at) == 0)
            return true;

        PatchRecord record;
        if (std::memcmp(at, PatchRecord::kTypeModify, 4) == 0)
            record.type = PatchRecord::Type::Modify;
        else if (std::memcmp(at, PatchRecord::kTypeAdd, 4) == 0)
            record.type = PatchRecord::Type::Add;
        else if (std::memcmp(at, PatchBinding::kType, 4) == 0)
            return fail(why, "a second binding record");
        else
            return fail(why, "unknown record type");

        if (pos + 12 > end)
            return fail(why, "a record head reaches past the payload");
        record.newSize = readLe32(at + 4);
        const std::uint64_t nameLength = readLe32(at + 8);
        // The extra 4 covers the data length that follows the name of an add record; a modify
        // record has its check in between and is measured again below.
        if (pos + 12 + nameLength + 4 > end)
            return fail(why, "a record name reaches past the payload");
        const char* nameBytes = reinterpret_cast<const char*>(at + 12);
        // A name length of 0 finds no zero byte and is refused here.
        const void* zero = std::memchr(nameBytes, 0, static_cast<std::size_t>(nameLength));
        if (zero == nullptr)
            return fail(why, "a record name has no zero end");
        record.name.assign(nameBytes, static_cast<const char*>(zero) - nameBytes);
        if (!isSafeRecordName(record.name))
            return fail(why, "a record name leaves the program folder: " + record.name);

        // Counted from the stated name length, not from the zero: with n = 8 and the name "a/b",
        // the four bytes after the zero are skipped.
        std::uint64_t lengthAt = pos + 12 + nameLength; // of the data length
        if (record.type == PatchRecord::Type::Modify) {
            if (lengthAt + PatchRecord::kModifyCheckSize + 4 > end)
                return fail(why, "a modify record's check reaches past the payload: " + record.name);
            const unsigned char* check = payload + lengthAt;
            record.sizeBefore = readLe32(check);
            std::memcpy(record.digestBefore.data(), check + 4, 32);
            std::memcpy(record.digestAfter.data(), check + 36, 32);
            lengthAt += PatchRecord::kModifyCheckSize;
        }
        const std::uint64_t dataLength = readLe32(payload + lengthAt);
        const std::uint64_t dataOffset = lengthAt + 4;
        if (dataOffset + dataLength > end)
            return fail(why, "a record's data reaches past the payload: " + record.name);
        // The end check above bounds this by the payload size, so narrowing loses nothing.
        record.dataOffset = static_cast<std::size_t>(dataOffset);
        record.dataLength = static_cast<std::uint32_t>(dataLength);
        if (record.type == PatchRecord::Type::Modify && !walkChunks(payload, dataOffset, dataLength, &record, why))
            return false;

        records->push_back(std::move(record));
        pos = dataOffset + dataLength;
    }
}

} // namespace Updater
