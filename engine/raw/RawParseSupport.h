#pragma once

// Small helpers shared by the parsers of a raw file's structure (containers,
// makers' notes, identification and the per-camera rules): the decoder's
// fixed text fields, its 32-bit offset fields and moves of the read position.

#include "raw/RawDecoderCore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Vesk {
namespace RawParse {

// `text` into a fixed field of `size` bytes, cut to fit and always
// terminated.
inline void setText(char* field, std::size_t size, const char* text)
{
    std::snprintf(field, size, "%s", text);
}

// A file offset kept in a 32-bit field: outside 32 bits it can only lie
// outside the file, so it becomes -1 (reads there find nothing).
inline int offsetField(std::int64_t value)
{
    return value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int>(value);
}

// Moves the read position `count` bytes on (back when negative); like seek,
// unchecked.
inline void skip(RawDecoder& decoder, std::int64_t count)
{
    decoder.seek(decoder.stream->position + count);
}

} // namespace RawParse
} // namespace Vesk
