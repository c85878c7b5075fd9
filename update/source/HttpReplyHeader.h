#pragma once

// The strict reading of an HTTP/1.x reply header, shared by the updater's
// client and the main program's update check (each keeps its own result
// codes). The status line is "HTTP/1.<digit>", one blank and three digits,
// then the end of the line or a blank and any reason text; only 200 is
// success, whatever the reason says. Content-Length is found whatever the
// case of its name; its value is digits alone (blanks around it allowed);
// given more than once, every value must be the same; and it must be there,
// so that a body cut short can always be told from a whole one.

#include <cstdint>
#include <string>

namespace Updater {

enum class ReplyHeaderProblem {
    None,
    StatusLine,      // not "HTTP/1.x NNN", or not 200
    LengthMissing,
    LengthMalformed, // not digits alone, or a blank before the colon
    LengthsDisagree,
};

struct ReplyHeader {
    int status = 0;                 // 0 when the status line does not parse
    std::uint64_t contentLength = 0; // valid when readReplyHeader found no problem
};

// The status code of the first line of `text` (lines end with LF, a CR
// before it is dropped); false when that line is not a status line.
bool readStatusLine(const std::string& text, int* status);

// Reads `header`, the reply up to and including its blank line (or as much
// of it as there is). Problems are checked in the order of the enumeration:
// a status other than 200 is reported before any problem of the length.
ReplyHeaderProblem readReplyHeader(const std::string& header, ReplyHeader* reply);

} // namespace Updater
