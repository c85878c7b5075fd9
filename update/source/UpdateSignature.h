#pragma once

// Authenticity of what the update server sends: a detached Ed25519
// signature, 64 bytes written as one line of base64, checked against the
// public key built into the program (32 bytes, base64). What is signed is
// not the file itself but its SHA-256 digest behind a fixed tag
// (kSignedDigestTag followed by the 32 digest bytes), so that a download can
// be checked from the digest taken while it streams to disk. Patches and
// update scripts are signed alike; both programs check them with these
// functions.

#include <string>

#include "Sha256.h"

namespace Updater {

// The key of this build (CMake cache variable BRIVANE_UPDATE_PUBLIC_KEY);
// empty when the build has none, and then every patch and script is refused.
std::string builtInUpdatePublicKey();

// The text in front of the digest in every signed message.
inline const char* const kSignedDigestTag = "brivane-update-sha256:";

// The message a signature covers: the tag and the digest.
std::string signedMessage(const Sha256Digest& digest);

// The 64 signature bytes of a signature file's text (one base64 line, blanks
// and line ends only around it); false when it is not that.
bool readSignatureText(const std::string& signatureText, std::string* signature);

// True only when `signatureText` is a well-formed signature of the bytes
// whose digest is `digest`, made with the private half of `publicKeyBase64`.
// Logs why it refuses.
bool verifyUpdateDigest(const Sha256Digest& digest, const std::string& signatureText,
                        const std::string& publicKeyBase64);

// The same for bytes held whole.
bool verifyUpdateSignature(const std::string& bytes, const std::string& signatureText,
                           const std::string& publicKeyBase64);

// The log line for a build without a key.
inline const char* const kNoUpdateKeyMessage = "no update key built in";

} // namespace Updater
