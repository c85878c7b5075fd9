#pragma once

// Small whole raw files written by the kit, one of each kind the decoder
// develops end to end: the malformed-file test cuts and flips them, and the
// whole-decoder fuzzer starts from them. Each is a few kilobytes, so the
// decoder's size floor must be lowered to read them.

#include <cstdint>
#include <string>
#include <vector>

namespace RawTestKit {

struct KitRawFile {
    std::string name;               // file name, with the format's extension
    std::vector<std::uint8_t> bytes;
};

std::vector<KitRawFile> kitRawFiles();

} // namespace RawTestKit
