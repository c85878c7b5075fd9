#pragma once

// The maker's signing key: an Ed25519 key pair. The private key is stored as
// PKCS#8 PEM; the public key travels as base64 of its 32 bytes (the value of
// the build setting BRIVANE_UPDATE_PUBLIC_KEY). Failures throw
// std::runtime_error.

#include <string>

namespace PatchMaker {

struct KeyPair {
    std::string privatePem;
    std::string publicBase64;
};

KeyPair generateKeyPair();

// The public key of a private key in PEM, as base64.
std::string publicKeyOf(const std::string& privatePem);

// The detached signature of `bytes` (of their tagged SHA-256 digest, see
// UpdateSignature.h): base64 of 64 bytes and a line end, the content of a
// ".sig" file.
std::string signBytes(const std::string& bytes, const std::string& privatePem);

} // namespace PatchMaker
