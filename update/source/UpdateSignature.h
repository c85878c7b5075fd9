#pragma once

// Authenticity of what the update server sends: a detached Ed25519
// signature over a file's exact bytes, 64 bytes written as one line of
// base64, checked against the public key built into the program (32 bytes,
// base64). Both programs check patches and scripts with this one function.

#include <string>

namespace Updater {

// The key of this build (CMake cache variable BRIVANE_UPDATE_PUBLIC_KEY);
// empty when the build has none, and then every patch and script is refused.
std::string builtInUpdatePublicKey();

// True only when `signatureText` is a well-formed signature of `bytes` made
// with the private half of `publicKeyBase64`. Logs why it refuses.
bool verifyUpdateSignature(const std::string& bytes, const std::string& signatureText,
                           const std::string& publicKeyBase64);

// The log line for a build without a key.
inline const char* const kNoUpdateKeyMessage = "no update key built in";

} // namespace Updater
