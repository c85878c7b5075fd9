#pragma once

// SHA-256 of bytes that arrive in pieces (a download, a file read in
// chunks), and of whole strings and files. The digest is the 32 raw bytes.
// One object is used by one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Updater {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // The digest of everything given so far; the object starts over.
    Sha256Digest finish();

    static Sha256Digest of(const std::string& bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// The digest and size of the file at `path`; false when it cannot be read.
bool sha256OfFile(const std::string& path, Sha256Digest* digest, std::uint64_t* size);

// Lower-case hexadecimal, for log lines and the maker's tool.
std::string toHex(const Sha256Digest& digest);

} // namespace Updater
