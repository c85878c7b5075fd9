/*
 * Makes Ed25519 keys and signs with them through OpenSSL. Keys cross the interface only as text: a
 * private key comes in as PEM and is parsed anew by readPrivateKey() for each call, and a public
 * key leaves as base64 through rawPublicKey(). The OpenSSL objects are held by unique_ptr with the
 * deleters below, so they are released when a step throws.
 */
#include "UpdateSigner.h"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "Base64.h"
#include "UpdateSignature.h"

namespace PatchMaker {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey readPrivateKey(const std::string& pem)
{
    // The BIO reads straight from pem's memory without copying it, so pem has to outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // The PEM reader accepts other key types as well, so an RSA key parses and is turned away only
    // here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error("not an Ed25519 private key in PEM");
    return key;
}

std::string rawPublicKey(EVP_PKEY* key)
{
    // 32 raw bytes become 44 base64 characters.
    std::string raw(32, '\0');
    size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 || size != 32)
        throw std::runtime_error("cannot read the public key");
    return Updater::base64Encode(raw);
}

} // namespace

KeyPair generateKeyPair()
{
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
        throw std::runtime_error("cannot make an Ed25519 key");
    // Takes ownership at once, so the throws below cannot leak the key.
    Pkey key(made);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The null cipher means the PEM is written unencrypted; keeping it private is up to the
    // caller.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the private key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    KeyPair pair;
    // data points into the BIO's own buffer, so the text is copied before the BIO is freed.
    pair.privatePem.assign(data, static_cast<std::size_t>(size));
    pair.publicBase64 = rawPublicKey(key.get());
    return pair;
}

std::string publicKeyOf(const std::string& privatePem)
{
    return rawPublicKey(readPrivateKey(privatePem).get());
}

std::string signBytes(const std::string& bytes, const std::string& privatePem)
{
    Pkey key = readPrivateKey(privatePem);
    const std::string message = Updater::signedMessage(Updater::Sha256::of(bytes));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    size_t size = signature.size();
    // The null digest is required: Ed25519 does its own hashing and signs in one call, not piece
    // by piece. The message holds only the tagged digest, so its length does not grow with the
    // file.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1
        || size != 64)
        throw std::runtime_error("cannot sign");
    // 64 bytes become 88 base64 characters, 89 with the line end.
    return Updater::base64Encode(signature) + "\n";
}

} // namespace PatchMaker
