#pragma once

// A decoder over bytes made by the test, and a protected run that captures
// what the decoder writes to the standard error stream.

#include "raw/RawDecoderCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace RawTestKit {

inline std::unique_ptr<Vesk::RawDecoder> decoderOver(const std::vector<std::uint8_t>& bytes)
{
    auto decoder = std::make_unique<Vesk::RawDecoder>();
    decoder->ownedStream = Vesk::MemoryStream::fromBytes(bytes);
    decoder->stream = decoder->ownedStream.get();
    decoder->fileName = QStringLiteral("test.raw");
    return decoder;
}

struct ProtectedRun {
    int code;
    std::string messages;
};

inline ProtectedRun runCaptured(Vesk::RawDecoder& decoder, const std::function<void()>& step)
{
    testing::internal::CaptureStderr();
    const int code = decoder.runProtected(step);
    return {code, testing::internal::GetCapturedStderr()};
}

inline const char* const kEndOfFile = "test.raw: Unexpected end of file\n";

inline bool isCorruptReport(const std::string& messages)
{
    return messages == kEndOfFile || messages.rfind("test.raw: Corrupt data near 0x", 0) == 0;
}

} // namespace RawTestKit
