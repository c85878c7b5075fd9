/*
 * Wraps OpenSSL's EVP digest so that bytes can be fed in pieces of varying size and end in one
 * SHA-256 digest. The constructor starts a digest, update extends it, and finish closes it and
 * starts the next one. The string and file helpers each run one such object from start to end.
 */
#include "Sha256.h"

#include <cerrno>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace Updater {

struct Sha256::Context {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : m_context(new Context)
{
    m_context->ctx = EVP_MD_CTX_new();
    if (m_context->ctx == nullptr || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context->ctx);
}

void Sha256::update(const void* data, std::size_t size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context->ctx, data, size);
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest {};
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context->ctx, digest.data(), &size);
    // A finalised context takes no more data until it is initialised again; this lets the next
    // update begin a new digest.
    EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr);
    return digest;
}

Sha256Digest Sha256::of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finish();
}

bool sha256OfFile(const std::string& path, Sha256Digest* digest, std::uint64_t* size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Sha256 hash;
    std::uint64_t total = 0;
    unsigned char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        // A signal that interrupts the read loses no data, so the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        hash.update(buffer, static_cast<std::size_t>(n));
        total += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    // Neither output has been written yet, so the caller's values survive a failed read.
    if (!ok)
        return false;
    *digest = hash.finish();
    *size = total;
    return true;
}

std::string toHex(const Sha256Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned char byte : digest) {
        // High half first: byte 0xA7 gives "a7", and 32 bytes fill the 64 reserved characters.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace Updater
