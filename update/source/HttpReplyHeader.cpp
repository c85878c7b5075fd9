/*
 * Reads an HTTP/1.x reply header strictly and names one reason when it cannot be used. The text is
 * cut into lines by a cursor that nextLine moves on; the first line gives the status, and the
 * others are searched for Content-Length up to the blank line. What is found about the length is
 * gathered in flags and judged only after the last header line, so the result does not depend on
 * which copy of the field came first. Nothing is kept between calls.
 */
#include "HttpReplyHeader.h"

namespace Updater {

namespace {

bool isHeaderDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHeaderBlank(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The line that begins at `pos`, without its CR LF; `pos` moves past it.
// False past the end.
bool nextLine(const std::string& text, std::size_t& pos, std::string* line)
{
    if (pos >= text.size())
        return false;
    std::size_t end = text.find('\n', pos);
    // A last line without LF still counts: its end and the new pos are both the size of the text,
    // so the call after it returns false. "A\r\nB" gives "A" with pos 3, then "B" with pos 4, then
    // false.
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos)
        end = text.size();
    if (end > pos && text[end - 1] == '\r')
        --end;
    *line = text.substr(pos, end - pos);
    pos = next;
    return true;
}

// Digits alone between optional blanks. Values beyond any cap saturate, so
// that a cap refuses them instead of an overflow shrinking them.
bool readLength(const std::string& value, std::uint64_t* length)
{
    std::size_t pos = 0;
    while (pos < value.size() && isHeaderBlank(value[pos]))
        ++pos;
    const std::size_t digits = pos;
    std::uint64_t n = 0;
    constexpr std::uint64_t kSaturated = std::uint64_t(1) << 62;
    while (pos < value.size() && isHeaderDigit(value[pos])) {
        if (n < kSaturated)
            n = n * 10 + static_cast<std::uint64_t>(value[pos] - '0');
        ++pos;
    }
    // Without a digit there is no number, so an empty or all-blank value is malformed and not a
    // length of 0.
    if (pos == digits)
        return false;
    while (pos < value.size() && isHeaderBlank(value[pos]))
        ++pos;
    if (pos != value.size())
        return false;
    *length = n;
    return true;
}

} // namespace

bool readStatusLine(const std::string& text, int* status)
{
    std::size_t pos = 0;
    std::string line;
    if (!nextLine(text, pos, &line))
        return false;
    // "HTTP/1.x NNN" then the end of the line, or a blank and the reason.
    static const char prefix[] = "HTTP/1.";
    const std::size_t p = sizeof(prefix) - 1;
    // The size test must come before the indexing below: p is 7, and the shortest line taken,
    // "HTTP/1.1 200", has 12 characters.
    if (line.compare(0, p, prefix) != 0 || line.size() < p + 5)
        return false;
    if (!isHeaderDigit(line[p]) || line[p + 1] != ' ')
        return false;
    if (!isHeaderDigit(line[p + 2]) || !isHeaderDigit(line[p + 3]) || !isHeaderDigit(line[p + 4]))
        return false;
    if (line.size() > p + 5 && line[p + 5] != ' ')
        return false;
    *status = (line[p + 2] - '0') * 100 + (line[p + 3] - '0') * 10 + (line[p + 4] - '0');
    return true;
}

ReplyHeaderProblem readReplyHeader(const std::string& header, ReplyHeader* reply)
{
    *reply = ReplyHeader();
    int status = 0;
    if (!readStatusLine(header, &status))
        return ReplyHeaderProblem::StatusLine;
    reply->status = status;
    if (status != 200)
        return ReplyHeaderProblem::StatusLine;

    std::size_t pos = 0;
    std::string line;
    nextLine(header, pos, &line); // the status line
    bool found = false;
    bool malformed = false;
    bool disagree = false;
    std::uint64_t length = 0;
    while (nextLine(header, pos, &line) && !line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::size_t nameEnd = name.size();
        while (nameEnd > 0 && isHeaderBlank(name[nameEnd - 1]))
            --nameEnd;
        if (!equalsIgnoringCase(name.substr(0, nameEnd), "content-length"))
            continue;
        std::uint64_t value = 0;
        // "Content-Length :" is refused rather than read one way or the other.
        if (nameEnd != name.size() || !readLength(line.substr(colon + 1), &value)) {
            malformed = true;
            continue;
        }
        // The flag is never cleared, so 10, 20, 20 is refused although the last two copies agree.
        if (found && value != length)
            disagree = true;
        found = true;
        length = value;
    }
    // Malformed must be tested before missing: a header whose only Content-Length is malformed
    // leaves found false and would otherwise be reported as having none.
    if (malformed)
        return ReplyHeaderProblem::LengthMalformed;
    if (disagree)
        return ReplyHeaderProblem::LengthsDisagree;
    if (!found)
        return ReplyHeaderProblem::LengthMissing;
    reply->contentLength = length;
    return ReplyHeaderProblem::None;
}

} // namespace Updater
