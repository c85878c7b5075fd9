/*
 * Converts between bytes and base64 text, three bytes against four characters at a time, through a
 * 24-bit number. Encoding accepts any bytes, while decoding gives nullopt as soon as the text
 * breaks a rule. Neither keeps state; they agree only because valueOf is the exact inverse of
 * kAlphabet.
 */
#include "Base64.h"

#include <cstdint>

namespace Updater {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" too, so padding where base64Decode does not allow it fails like any foreign
// character.
int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isBase64Gap(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string base64Encode(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Going through uint8_t matters where char is signed: a byte of 0xFF would otherwise widen
        // to all ones and overwrite its neighbours.
        const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16)
            | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left. The single byte "M" (77) gives the indexes 19 and 16, hence
    // "TQ==".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2)
            v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBase64Gap(text[begin]))
        ++begin;
    while (end > begin && isBase64Gap(text[end - 1]))
        --end;
    const std::size_t size = end - begin;
    // Empty or all-blank text has size 0, passes and decodes to an empty string, not to nullopt.
    if (size % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(size / 4 * 3);
    for (std::size_t i = begin; i < end; i += 4) {
        const bool last = i + 4 == end;
        int v[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                v[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // data after padding
            v[j] = valueOf(c);
            if (v[j] < 0)
                return std::nullopt;
        }
        // Padding counted as zero bits, so "TQ==" gives 0x4D0000; the padding count then keeps the
        // two zero bytes out of the result.
        const std::uint32_t bits = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12)
            | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((bits >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

} // namespace Updater
