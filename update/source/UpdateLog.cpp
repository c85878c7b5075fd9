#include "UpdateLog.h"

#include <cstddef>
#include <cstdio>
#include <mutex>

namespace Updater {

namespace {

std::mutex& sinkLock()
{
    static std::mutex lock;
    return lock;
}

LogSink& currentSink() // guarded by sinkLock()
{
    static LogSink sink;
    return sink;
}

void appendEscaped(std::string& out, unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// The length of the well-formed UTF-8 sequence at `at` (its lead byte not
// ASCII), or 0: a cut sequence, a stray continuation byte, an overlong
// form, a surrogate or a code point above U+10FFFF.
std::size_t sequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF above
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// Names in a line come from patch lists, URLs and journals, as bytes of no
// known encoding: a line feed or an escape sequence in one must not forge a
// line or drive the terminal. C0 controls and DEL are escaped, and so are
// the C1 controls (U+0080 to U+009F; U+009B starts a control sequence like
// ESC [) and every byte that is not well-formed UTF-8, which a terminal
// reading Latin-1 would take for a C1 control. Other text, in any script,
// stays readable.
std::string escapedControls(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t at = 0; at < line.size();) {
        const auto c = static_cast<unsigned char>(line[at]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                appendEscaped(out, c);
            else
                out += static_cast<char>(c);
            ++at;
            continue;
        }
        const std::size_t length = sequenceLength(line, at);
        if (length == 0) {
            appendEscaped(out, c); // the next byte starts afresh
            ++at;
            continue;
        }
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(line[at + 1]) <= 0x9F;
        for (std::size_t i = 0; i < length; ++i) {
            if (c1)
                appendEscaped(out, static_cast<unsigned char>(line[at + i]));
            else
                out += line[at + i];
        }
        at += length;
    }
    return out;
}

} // namespace

void logLine(const std::string& line)
{
    const std::string text = escapedControls(line);
    std::lock_guard<std::mutex> guard(sinkLock());
    if (currentSink())
        currentSink()(text);
    else
        std::fprintf(stderr, "Update: %s\n", text.c_str());
}

void setLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> guard(sinkLock());
    currentSink() = std::move(sink);
}

} // namespace Updater
