#pragma once

// Applying one downloaded patch: its signature is checked first, then its
// header, then the payload is decompressed, its binding checked against the
// installed version, its records walked and applied through a
// PatchTransaction: whole or not at all. A patch must write the version file
// naming the version it makes (checked on the staged file before anything is
// put in place, and on the installed one after). Failures return false and
// are logged (the worker reports them as result 18).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "PatchFileHeader.h"
#include "PatchTransaction.h"
#include "UpdaterState.h"

namespace Updater {

// A patch file is at most this big; its announced decompressed size at most
// kMaxDecompressedSize. Both are checked before anything is allocated.
constexpr std::size_t kMaxPatchFileSize = std::size_t(512) << 20;
constexpr std::uint32_t kMaxDecompressedSize = std::uint32_t(1) << 30;

// Seams for tests; the program uses the defaults.
struct PatchApplyOptions {
    PatchTransaction::RenameFunction commitRename; // empty: rename(2)
    PatchTransaction::AfterRename afterRename;     // empty: nothing
    std::chrono::milliseconds scriptWait {120000};
};

// Applies "<download folder>/<fileName>", signed by "<fileName>.sig" beside
// it, to the record root of `state` (the program folder). `version` is the
// packed version of the patch list entry, which the patch must make;
// `installedVersion` the packed installed version, which the patch must
// apply to; `publicKey` the base64 update key. Reports steps 5 to 9 through
// `status`. A "Special.sh" the patch wrote is run (runSignedScript) after
// the whole patch is in place.
bool applyPatchFile(const std::string& fileName, std::uint32_t version, std::uint32_t installedVersion,
                    const StatusCallback& status, const std::string& publicKey, const UpdaterState& state,
                    const PatchApplyOptions& options = PatchApplyOptions());

// Writes the chunks of a modify record into the open file `fd`, the
// position starting at 0. False when a chunk reaches past `length`, a move
// goes before 0, or a write fails.
bool applyModifyChunks(const unsigned char* data, std::uint32_t length, int fd);

// Decompresses a payload into `output`, which must come out at exactly the
// header's size: bzip2 into size + 600 bytes, LZO1X (bounds-checked) into
// size + 16 bytes.
bool decompressPayload(const PatchFileHeader& header, const unsigned char* compressed, std::size_t compressedSize,
                       std::string* output);

} // namespace Updater
