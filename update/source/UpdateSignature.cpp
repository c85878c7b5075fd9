/*
 * Checks detached Ed25519 signatures through OpenSSL. Bytes held whole are hashed first and then
 * take the same path as a digest the caller computed while streaming. That path decodes and
 * measures the key and the signature, rebuilds the signed message and compares. No state is kept
 * between calls, and every outcome but a confirmed match returns false.
 */
#include "UpdateSignature.h"

#include <memory>

#include <openssl/evp.h>

#include "Base64.h"
#include "UpdateLog.h"

#ifndef BRIVANE_UPDATE_PUBLIC_KEY
#define BRIVANE_UPDATE_PUBLIC_KEY ""
#endif

namespace Updater {

namespace {

constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

std::string builtInUpdatePublicKey()
{
    return BRIVANE_UPDATE_PUBLIC_KEY;
}

std::string signedMessage(const Sha256Digest& digest)
{
    // The explicit size matters: a digest may contain zero bytes, which would cut a C string
    // short. The 22-character tag and 32 digest bytes make 54 bytes.
    return std::string(kSignedDigestTag) + std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

bool readSignatureText(const std::string& signatureText, std::string* signature)
{
    // One line: blanks and line ends only around it (base64Decode refuses
    // any inside).
    const std::optional<std::string> decoded = base64Decode(signatureText);
    // A 64-byte signature is 88 base64 characters with padding. `signature` is left untouched on
    // failure.
    if (!decoded || decoded->size() != kSignatureSize)
        return false;
    *signature = *decoded;
    return true;
}

bool verifyUpdateDigest(const Sha256Digest& digest, const std::string& signatureText,
                        const std::string& publicKeyBase64)
{
    if (publicKeyBase64.empty()) {
        logLine(kNoUpdateKeyMessage);
        return false;
    }
    const std::optional<std::string> key = base64Decode(publicKeyBase64);
    if (!key || key->size() != kPublicKeySize) {
        logLine("the update key is not 32 bytes of base64");
        return false;
    }
    std::string signature;
    if (!readSignatureText(signatureText, &signature)) {
        logLine("the signature is not 64 bytes of base64 on one line");
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), key->size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so the digest type must be null; naming one makes the set-up
    // fail.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        logLine("the signature check could not be set up");
        return false;
    }
    const std::string message = signedMessage(digest);
    // Ed25519 works only in this one-shot form, not with update and final calls.
    const int verdict = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                         message.size());
    // OpenSSL returns 0 for a mismatch and may return a negative value for other errors, so only
    // exactly 1 is accepted.
    if (verdict != 1) {
        logLine("the signature does not match");
        return false;
    }
    return true;
}

bool verifyUpdateSignature(const std::string& bytes, const std::string& signatureText,
                           const std::string& publicKeyBase64)
{
    return verifyUpdateDigest(Sha256::of(bytes), signatureText, publicKeyBase64);
}

} // namespace Updater
