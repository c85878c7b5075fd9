#pragma once

// An OpenEXR output stream over a C file that remembers every failure.
//
// OpenEXR writes the table of line offsets from the OutputFile's destructor
// and swallows the errors there; this stream keeps them, and close() reports
// them together with the flush and the close, so a full disk is never taken
// for a written file. Not thread-safe: OpenEXR calls it from the writing
// thread only.

#include <ImfIO.h>

#include <cstdint>
#include <cstdio>

namespace Pelmard {

class ExrFileStream : public Imf::OStream {
public:
    // Creates or truncates the file; isOpen() tells whether that worked.
    explicit ExrFileStream(const char* path);
    ~ExrFileStream() override;

    bool isOpen() const { return m_file != nullptr; }

    // Throw Iex::IoExc on failure, as OpenEXR expects of a stream.
    void write(const char c[], int n) override;
    std::uint64_t tellp() override;
    void seekp(std::uint64_t pos) override;

    // Flushes and closes; false when that or any earlier call failed.
    bool close();

private:
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

} // namespace Pelmard
