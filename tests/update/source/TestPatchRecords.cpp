/*
 * Builds patches in memory with the maker's PatchBuilder and hands the bytes to the updater's own
 * reader, so the two sides are held to one format. samplePayload supplies a good payload, which
 * the tests walk whole, cut short at each length and flip bit by bit, while smaller payloads cover
 * the binding record and repeated changes to one file. The rest takes the helpers one at a time:
 * record names, chunk writing, base64, signatures and the digest they cover. Keys are generated
 * afresh in each test that signs, so nothing here depends on a stored key.
 */
#include <gtest/gtest.h>

#include "Base64.h"
#include "PatchApplier.h"
#include "PatchBuilder.h"
#include "PatchRecord.h"
#include "UpdateLog.h"
#include "UpdateSignature.h"
#include "UpdateSigner.h"
#include "VersionFile.h"

using namespace Updater;
using PatchMaker::PatchBuilder;

namespace {

// The byte at offset n is the hex digit n, so a chunk that lands one place off shows at once in an
// expected text or its digest.
const std::string kProgram = "0123456789ABCDEF";

// Stands in for the base folder: the builder asks it for a file's old contents. An empty optional
// means that the base has no such file, which is different from a file with no bytes.
PatchMaker::BaseReader programOnly()
{
    return [](const std::string& name) -> std::optional<std::string> {
        if (name == "bin/program")
            return kProgram;
        return std::nullopt;
    };
}

// The tests index the records by the order of these calls: 0 is the version file, 1 the modified
// program, 2 the empty file. A new record belongs at the end, or those indexes move.
std::string samplePayload()
{
    PatchBuilder builder(packVersion("3.0.2"), packVersion("3.0.3"), programOnly());
    builder.addFile("config/version.cfg", "[Main]\nVersion=3.0.3\n");
    // Moves count from the end of the previous chunk, not from the start of the file, so a
    // negative one goes back over bytes already passed. The 12 is the size of the file afterwards,
    // four bytes less than before.
    builder.modifyFile("bin/program", 12, {{2, "xy"}, {3, "Z"}, {-4, "q"}});
    builder.addFile("a/b/c.txt", "");
    return builder.payload();
}

// The pointer is into the string's own storage, so the string must outlive its use and stay
// unchanged meanwhile.
const unsigned char* bytesOf(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(PatchRecords, WalksEveryRecord)
{
    const std::string payload = samplePayload();
    PatchBinding binding;
    std::vector<PatchRecord> records;
    std::string why;
    ASSERT_TRUE(walkPatchRecords(bytesOf(payload), payload.size(), &binding, &records, &why)) << why;
    EXPECT_EQ(binding.baseVersion, packVersion("3.0.2"));
    EXPECT_EQ(binding.targetVersion, packVersion("3.0.3"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, PatchRecord::Type::Add);
    EXPECT_EQ(records[0].name, "config/version.cfg");
    // The reader copies no data here: a record gives an offset counted from the start of the whole
    // payload, so the same payload must be at hand to read it.
    EXPECT_EQ(payload.substr(records[0].dataOffset, records[0].dataLength), "[Main]\nVersion=3.0.3\n");
    EXPECT_EQ(records[1].type, PatchRecord::Type::Modify);
    EXPECT_EQ(records[1].newSize, 12u);
    ASSERT_EQ(records[1].chunks.size(), 3u);
    EXPECT_EQ(records[1].chunks[2].move, -4);
    // Chunk offsets too count from the start of the payload, not from the start of the record.
    EXPECT_EQ(payload.substr(records[1].chunks[1].offset, records[1].chunks[1].length), "Z");
    // The file before and after: positions 2-3 "xy", 7 "Z", back to 4 "q", cut to 12.
    EXPECT_EQ(records[1].sizeBefore, 16u);
    EXPECT_EQ(records[1].digestBefore, Sha256::of(kProgram));
    EXPECT_EQ(records[1].digestAfter, Sha256::of("01xyq56Z89AB"));
    EXPECT_EQ(records[2].name, "a/b/c.txt");
    EXPECT_EQ(records[2].dataLength, 0u);
}

TEST(PatchRecords, BindingRecordFirstAndOnlyOnce)
{
    // No base reader is given: a builder that only adds files has no old contents to look up.
    PatchBuilder builder(packVersion("3.0.2"), packVersion("3.0.3"));
    builder.addFile("a.txt", "a");
    const std::string unbound = builder.unboundPayload();
    // The first kSize bytes of a payload are its binding record, so putting them in front once
    // more gives two in a row.
    const std::string twice = builder.payload().substr(0, PatchBinding::kSize) + builder.payload();
    // Cuts off the four zero bytes that end the payload, puts a binding after the file record,
    // then ends it again. The payload is well closed, so only the place of the binding is wrong.
    const std::string late = builder.unboundPayload().substr(0, unbound.size() - 4)
        + PatchBuilder::bindingBytes(1, 2) + PatchMaker::le32(0);
    // The empty string is the shortest case: no binding and no end mark either. Each refusal must
    // also give its reason in `why`.
    for (const std::string& payload : {unbound, twice, late, std::string()}) {
        PatchBinding binding;
        std::vector<PatchRecord> records;
        std::string why;
        EXPECT_FALSE(walkPatchRecords(bytesOf(payload), payload.size(), &binding, &records, &why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(PatchBuilderChecks, LaterRecordsOfOneFileStartFromTheEarlierOnes)
{
    // The builder keeps the contents each record leaves behind. The first change makes
    // "a123456789ABCDEF"; the second starts from that, puts "b" at 1 and cuts to 4, which gives
    // "ab23". The added "n" in turn becomes "new", though the base reader knows nothing of
    // new.txt.
    PatchBuilder builder(1, 2, programOnly());
    builder.modifyFile("bin/program", 16, {{0, "a"}});
    builder.modifyFile("bin/program", 4, {{1, "b"}});
    builder.addFile("new.txt", "n");
    builder.modifyFile("new.txt", 3, {{1, "ew"}});
    const std::string payload = builder.payload();
    PatchBinding binding;
    std::vector<PatchRecord> records;
    std::string why;
    ASSERT_TRUE(walkPatchRecords(bytesOf(payload), payload.size(), &binding, &records, &why)) << why;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].digestBefore, Sha256::of("a123456789ABCDEF"));
    EXPECT_EQ(records[1].digestAfter, Sha256::of("ab23"));
    EXPECT_EQ(records[3].sizeBefore, 1u);
    EXPECT_EQ(records[3].digestAfter, Sha256::of("new"));
    // Without a reader there are no old contents to take a size and digest from, so a modify
    // record cannot be made at all.
    PatchBuilder withoutBase(1, 2);
    EXPECT_THROW(withoutBase.modifyFile("bin/program", 1, {{0, "x"}}), std::runtime_error);
}

// Every strict prefix lacks the zero end, or more: refused, and nothing is
// read outside the buffer (the sanitizer builds watch each one, and each
// prefix sits in a buffer of exactly its own size).
TEST(PatchRecords, EveryTruncationRefused)
{
    const std::string payload = samplePayload();
    for (std::size_t size = 0; size < payload.size(); ++size) {
        std::vector<unsigned char> cut(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size));
        PatchBinding binding;
        std::vector<PatchRecord> records;
        std::string why;
        EXPECT_FALSE(walkPatchRecords(cut.data(), cut.size(), &binding, &records, &why)) << size;
    }
}

TEST(PatchRecords, EveryFlippedBitStaysInsideTheBuffer)
{
    const std::string payload = samplePayload();
    for (std::size_t bit = 0; bit < payload.size() * 8; ++bit) {
        std::vector<unsigned char> flipped(payload.begin(), payload.end());
        // Bit 13, for example, is bit 5 of byte 1: 13 / 8 is 1, 13 % 8 is 5, and the mask is 0x20.
        flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        PatchBinding binding;
        std::vector<PatchRecord> records;
        std::string why;
        // Either answer is allowed, since a flip inside file data can leave the structure whole.
        // What is accepted must still keep within the bounds below.
        if (!walkPatchRecords(flipped.data(), flipped.size(), &binding, &records, &why))
            continue;
        for (const PatchRecord& r : records) {
            EXPECT_LE(r.dataOffset + r.dataLength, flipped.size()) << bit;
            // '.' and '/' differ by one bit, so a flip can turn "config/version.cfg" into
            // "config/version/cfg". Names the walk lets through must still pass the rule.
            EXPECT_TRUE(isSafeRecordName(r.name)) << bit;
            // Follows the write position as the chunks move it: first the move, then the length
            // written. It may not drop below zero after a move, as that would write before the
            // start of the file.
            std::int64_t position = 0;
            for (const ModifyChunk& c : r.chunks) {
                EXPECT_GE(c.offset, r.dataOffset) << bit;
                EXPECT_LE(c.offset + c.length, r.dataOffset + r.dataLength) << bit;
                position += c.move;
                EXPECT_GE(position, 0) << bit;
                position += c.length;
            }
        }
    }
}

// `text` is a std::string and not a char pointer so that a name with a zero byte inside keeps its
// full length. `name` becomes part of the test's name, where GoogleTest takes only letters, digits
// and underscores.
struct NameCase {
    const char* name;
    std::string text;
    bool safe;
};

class RecordName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordName, SafeOrNot)
{
    EXPECT_EQ(isSafeRecordName(GetParam().text), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Names, RecordName, ::testing::Values(
    NameCase {"Plain", "program", true},
    NameCase {"Nested", "config/version.cfg", true},
    NameCase {"DotsInsideASegment", "lib/libx.so.1..2", true},
    NameCase {"HiddenFile", "a/.hidden", true},
    NameCase {"Empty", "", false},
    NameCase {"Absolute", "/etc/x", false},
    NameCase {"Drive", "C:x", false},
    NameCase {"Backslash", "a\\b", false},
    NameCase {"DotDot", "..", false},
    NameCase {"DotDotInside", "a/../b", false},
    NameCase {"Dot", "./a", false},
    NameCase {"EmptySegment", "a//b", false},
    NameCase {"TrailingSlash", "a/", false},
    NameCase {"ZeroByteInside", std::string("a\0b", 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModifyChunks, RefusesChunksPastTheDataAndMovesBeforeTheStart)
{
    // Checked again where they are written: the writer never trusts its caller.
    const std::string past = PatchMaker::le32(0) + PatchMaker::le32(10) + "abc";
    // The first chunk moves to 1 and writes one byte, which leaves the position at 2; the move of
    // -3 then leads to -1.
    const std::string before = PatchBuilder::chunkBytes({{1, "a"}, {-3, "b"}});
    // The chunk header in `past` announces 10 bytes, but only 3 follow it.
    EXPECT_FALSE(applyModifyChunks(bytesOf(past), static_cast<std::uint32_t>(past.size()), -1));
    EXPECT_FALSE(applyModifyChunks(bytesOf(before), static_cast<std::uint32_t>(before.size()), -1));
}

// Signatures ---------------------------------------------------------------

struct Base64Case {
    const char* name;
    std::string bytes;
    const char* text;
};

// The parameterized suite registers as "Rfc4648/Base64", so the plain TEST below can use the name
// Base64 without this fixture.
class Base64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64, RoundTrip)
{
    EXPECT_EQ(base64Encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(base64Decode(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64, ::testing::Values(
    Base64Case {"Empty", "", ""},
    Base64Case {"One", "f", "Zg=="},
    Base64Case {"Two", "fo", "Zm8="},
    Base64Case {"Three", "foo", "Zm9v"},
    Base64Case {"Six", "foobar", "Zm9vYmFy"},
    Base64Case {"HighBytes", std::string("\xff\xfe\x00", 3), "//4A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, RefusesMalformedText)
{
    // Covers a wrong length, padding in the wrong place, a character outside the alphabet, and
    // white space in the middle. White space is dropped only at the two ends, as the last check
    // shows.
    for (const char* text : {"Zg=", "Zg=a", "Z===", "Zm 9v", "Zm9v\nZm9v", "Zm9*", "=Zm9"})
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
    EXPECT_EQ(base64Decode("  Zm9v\r\n"), std::string("foo"));
}

TEST(UpdateSignature, AcceptsOnlyTheKeysSignatureOfTheExactBytes)
{
    const PatchMaker::KeyPair maker = PatchMaker::generateKeyPair();
    const PatchMaker::KeyPair stranger = PatchMaker::generateKeyPair();
    const std::string bytes = "patch bytes";
    const std::string signature = PatchMaker::signBytes(bytes, maker.privatePem);
    // 64 signature bytes make 22 groups of three, the last one padded, and so 22 * 4 = 88
    // characters.
    ASSERT_EQ(signature.size(), 89u) << "88 characters of base64 and a line end";

    EXPECT_TRUE(verifyUpdateSignature(bytes, signature, maker.publicBase64));
    // The line end is optional: the bare 88 characters must verify as well.
    EXPECT_TRUE(verifyUpdateSignature(bytes, signature.substr(0, 88), maker.publicBase64));
    EXPECT_FALSE(verifyUpdateSignature("patch bytez", signature, maker.publicBase64));
    EXPECT_FALSE(verifyUpdateSignature(bytes, signature, stranger.publicBase64));
    EXPECT_FALSE(verifyUpdateSignature(bytes, PatchMaker::signBytes(bytes, stranger.privatePem), maker.publicBase64));
    // A line break in the middle is refused although all 88 characters are there.
    EXPECT_FALSE(verifyUpdateSignature(bytes, signature.substr(0, 44) + "\n" + signature.substr(44), maker.publicBase64));
    EXPECT_FALSE(verifyUpdateSignature(bytes, "", maker.publicBase64));
    // Well-formed base64 of the wrong size: 63 bytes where a signature has 64, and in the next
    // check 31 where a key has 32.
    EXPECT_FALSE(verifyUpdateSignature(bytes, base64Encode(std::string(63, 'a')), maker.publicBase64));
    EXPECT_FALSE(verifyUpdateSignature(bytes, signature, base64Encode(std::string(31, 'k'))));
    EXPECT_EQ(PatchMaker::publicKeyOf(maker.privatePem), maker.publicBase64);
}

TEST(UpdateSignature, SignsTheTaggedDigestSoAStreamCanBeChecked)
{
    const PatchMaker::KeyPair maker = PatchMaker::generateKeyPair();
    const std::string bytes(100000, 'p');
    const std::string signature = PatchMaker::signBytes(bytes, maker.privatePem);
    Sha256 stream;
    // 100000 bytes make 24 full pieces and a last one of 1696, so the min keeps the final update
    // inside the string. The signature made from the whole text must fit the digest built up in
    // pieces.
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        stream.update(bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at));
    EXPECT_TRUE(verifyUpdateDigest(stream.finish(), signature, maker.publicBase64));
    EXPECT_FALSE(verifyUpdateDigest(Sha256::of(bytes + "x"), signature, maker.publicBase64));
    // The published SHA-256 value for "abc". Signing and checking share one digest, so a mistake
    // in it could pass the checks above; this one compares it with an outside value.
    EXPECT_EQ(toHex(Sha256::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(UpdateSignature, NoKeySaysSo)
{
    std::string lines;
    // The sink holds `lines` by reference, so it must be taken out again before this test returns,
    // or a later log line would write to a dead string.
    setLogSink([&](const std::string& line) { lines += line; });
    EXPECT_FALSE(verifyUpdateSignature("x", "y", ""));
    setLogSink(LogSink());
    EXPECT_NE(lines.find("no update key built in"), std::string::npos);
}

} // namespace
