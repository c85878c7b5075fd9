#pragma once

// The decode and development drivers behind the importer's raw operations
// (RawDecoder.h): one file is read whole, identified, loaded and scaled into
// a RawDecoderResult, then prepared for the output stage (matrices, white
// gain) and demosaiced into the context's green plane.
//
// Errors: result codes (RawDecoder.h's ERawDevelopResult); the decoder's
// messages go to the standard error stream, as every raw decoder step does.
// Thread use: one call per context at a time; the demosaic fans out into
// parallel loops of its own.

#include "core/VeskExport.h"
#include "raw/RawDecoderLimits.h"

#include <QString>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class RawDecoder;
struct RawDecoderResult;
struct RawDevelopContext;

// Every entry reads the file whole from one open file (ReadOnlyFile.h, its
// name kept for messages); those given a path open it for themselves.

// Decodes `file` with `decoder` into `result`: 0 decoded, 2 not a raw file,
// 3 the file is not open ("error\n" on the standard output), 100 the data
// are damaged, too large or memory ran out. On any result other than 0 the
// result holds no pixels.
VESK_EXPORT int decodeRawFile(RawDecoder& decoder, const Platform::ReadOnlyFile& file, RawDecoderResult& result);
VESK_EXPORT int decodeRawFile(RawDecoder& decoder, const QString& path, RawDecoderResult& result);

// Identifies `file` and checks its frame against the frame cap and the data
// its loader needs (RawLoaderData.h), without decoding: the reason the
// decode would refuse it before making the frame, or empty when it would
// not (a file of another format included). For readers of camera raw files
// other than this decoder, which allocate the frame a header claims.
VESK_EXPORT QString rawFileRefusal(const Platform::ReadOnlyFile& file,
                                   const RawDecoderLimits& limits = RawDecoderLimits());
VESK_EXPORT QString rawFileRefusal(const QString& path, const RawDecoderLimits& limits = RawDecoderLimits());

// As rawFileRefusal, and also why the decoder would not take `file` as
// camera raw at all (too short, no format recognised, a converted picture,
// data it has no reader for), in words; empty only when a decode would go on
// to load the file. For a file whose name alone says camera raw.
VESK_EXPORT QString rawFormatRefusal(const Platform::ReadOnlyFile& file,
                                     const RawDecoderLimits& limits = RawDecoderLimits());

// Decodes `file` into `context` (geometry, matrices, white gain) and runs
// the demosaic named by the context. 1 on success, else decodeRawFile's
// code.
VESK_EXPORT int developRawFile(RawDevelopContext& context, const Platform::ReadOnlyFile& file);

// The same, with the decoder's limits in place of the product's (tests).
VESK_EXPORT int developRawFileWithLimits(RawDevelopContext& context, const Platform::ReadOnlyFile& file,
                                         const RawDecoderLimits& limits);
VESK_EXPORT int developRawFileWithLimits(RawDevelopContext& context, const QString& path,
                                         const RawDecoderLimits& limits);

} // namespace Vesk
