#pragma once

// Standard base64 (RFC 4648, "+/", "=" padding) for keys and signatures.

#include <optional>
#include <string>

namespace Updater {

std::string base64Encode(const std::string& bytes);

// Strict: only the alphabet, padding only at the end, length a multiple of
// four. Blanks and line ends around the text are ignored, none inside it.
std::optional<std::string> base64Decode(const std::string& text);

} // namespace Updater
