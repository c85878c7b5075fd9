/*
 * Reads version settings from a profile file and turns dotted versions into one integer that
 * compares in version order. Parsing is lenient for file contents, where trailing text is ignored,
 * and strict for tokens that become part of file names. An unreadable version packs to 0, the same
 * value as "0.0.0".
 */
#include "VersionFile.h"

#include "ProfileReader.h"

#ifndef BRIVANE_UPDATE_SERVER
#error "BRIVANE_UPDATE_SERVER must name the update server"
#endif

namespace Updater {

namespace {

bool isVersionBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One number as "%d" reads it: blanks, an optional sign, digits. The value
// is kept modulo 2^32, which leaves every bit the packed fields use intact.
bool readNumber(const std::string& text, std::size_t& pos, std::uint32_t& value)
{
    while (pos < text.size() && isVersionBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t digits = pos;
    std::uint32_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10u + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
    }
    // A sign without digits is no number; `value` then stays unchanged, though `pos` may have
    // moved.
    if (pos == digits)
        return false;
    // Unsigned negation wraps: "-1" becomes 0xFFFFFFFF, which a byte field later cuts to 255.
    value = negative ? 0u - v : v;
    return true;
}

} // namespace

std::string readVersionConfig(const std::string& key, const std::string& defaultValue, const std::string& path)
{
    return Platform::readProfileString(path, "Main", key, defaultValue, kVersionValueMaxChars);
}

// "1.2.3" packs to 0x01020003. Blanks may precede a number but not a dot, and text after the third
// number is ignored, so "1.2.3b" gives the same result. Oversized numbers lose their high bits:
// "256.0.1" packs like "0.0.1".
bool scanVersion(const std::string& text, std::uint32_t* packed)
{
    std::size_t pos = 0;
    std::uint32_t a = 0, b = 0, c = 0;
    if (!readNumber(text, pos, a))
        return false;
    if (pos >= text.size() || text[pos] != '.')
        return false;
    ++pos;
    if (!readNumber(text, pos, b))
        return false;
    if (pos >= text.size() || text[pos] != '.')
        return false;
    ++pos;
    if (!readNumber(text, pos, c))
        return false;
    *packed = ((a & 0xFFu) << 24) | ((b & 0xFFu) << 16) | (c & 0xFFFFu);
    return true;
}

std::uint32_t packVersion(const std::string& text)
{
    std::uint32_t packed = 0;
    return scanVersion(text, &packed) ? packed : 0;
}

std::uint32_t readLocalVersion(const std::string& path)
{
    // A missing Version entry falls back to "0.0.0" and so packs to 0, which the update worker
    // takes as nothing to update.
    return packVersion(readVersionConfig("Version", "0.0.0", path));
}

std::string versionText(std::uint32_t packed)
{
    return std::to_string(packed >> 24) + "." + std::to_string((packed >> 16) & 0xFFu) + "."
        + std::to_string(packed & 0xFFFFu);
}

std::uint32_t versionOfText(const std::string& versionFileText)
{
    return packVersion(Platform::readProfileStringOfText(versionFileText, "Main", "Version", "0.0.0",
                                                         kVersionValueMaxChars));
}

bool isPlainVersion(const std::string& token)
{
    int numbers = 0;
    std::size_t digits = 0;
    for (char c : token) {
        if (c >= '0' && c <= '9') {
            // The count restarts after each dot, so the limit holds for each number separately.
            if (++digits > 9)
                return false;
        } else if (c == '.' && digits > 0 && numbers < 2) {
            ++numbers;
            digits = 0;
        } else {
            return false;
        }
    }
    // Two dots were seen and the last number has digits: "1.2.3" passes, "1.2" and "1.2." do not.
    return numbers == 2 && digits > 0;
}

bool isReleaseNotesName(const std::string& name)
{
    const std::string prefix(kReleaseNotesPrefix);
    // The last dot starts the extension, since the version has dots of its own:
    // "vovevizavi1.2.3.txt" splits into "1.2.3" and ".txt".
    const std::size_t dot = name.rfind('.');
    // A dot inside the prefix would make the length passed to substr below wrap around.
    if (name.compare(0, prefix.size(), prefix) != 0 || dot == std::string::npos || dot < prefix.size())
        return false;
    const std::string extension = name.substr(dot);
    return (extension == ".txt" || extension == ".jpg") && isPlainVersion(name.substr(prefix.size(), dot - prefix.size()));
}

std::string builtInPatchListUrl()
{
    return std::string(BRIVANE_UPDATE_SERVER) + "/patchlist.cfg";
}

} // namespace Updater
