// The updater's log lines: names from patch lists, URLs and journals reach a
// terminal through them, so every control character goes out escaped, in
// whichever encoding a terminal reads it, and readable text stays readable.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "LogCapture.h"
#include "UpdateLog.h"

using namespace Updater;

namespace {

struct LogCase {
    const char* name;
    std::string line;
    std::string logged;
};

void PrintTo(const LogCase& c, std::ostream* out)
{
    *out << c.name;
}

class LogLineText : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogLineText, EscapesControlsKeepsText)
{
    LogCapture log;
    logLine(GetParam().line);
    EXPECT_EQ(log.text(), GetParam().logged + "\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, LogLineText, ::testing::Values(
    LogCase {"Plain", "patch p303.bin refused", "patch p303.bin refused"},
    LogCase {"LineFeed", "p\nUpdate: forged", "p\\x0AUpdate: forged"},
    LogCase {"Escape", "p\x1b[31m", "p\\x1B[31m"},
    LogCase {"Delete", "p\x7f", "p\\x7F"},
    // C1 controls as UTF-8 (U+0080 to U+009F): a terminal reading UTF-8
    // takes U+009B as the start of a control sequence, like ESC [.
    LogCase {"C1ControlSequenceIntroducer", "patch p\xc2\x9b" "31m.bin", "patch p\\xC2\\x9B31m.bin"},
    LogCase {"C1First", "p\xc2\x80", "p\\xC2\\x80"},
    LogCase {"C1Last", "p\xc2\x9f", "p\\xC2\\x9F"},
    // A lone byte 0x80 to 0x9F is a C1 control to a terminal reading
    // Latin-1, and no UTF-8 at all: escaped like every byte that is not.
    LogCase {"C1ByteAlone", "p\x9b" "31m", "p\\x9B31m"},
    LogCase {"CutSequence", "p\xe4\xb8", "p\\xE4\\xB8"},
    LogCase {"Overlong", "p\xc0\xaf", "p\\xC0\\xAF"},
    LogCase {"OverlongC1", "p\xe0\x82\x9b", "p\\xE0\\x82\\x9B"},
    LogCase {"Surrogate", "p\xed\xa0\x80", "p\\xED\\xA0\\x80"},
    LogCase {"AboveUnicode", "p\xf4\x90\x80\x80", "p\\xF4\\x90\\x80\\x80"},
    LogCase {"StrayByteBeforeText", "\xa9\xe4\xb8\xad", "\\xA9\xe4\xb8\xad"},
    // Text of other scripts stays as it is.
    LogCase {"Chinese", "\xe8\xa1\xa5\xe4\xb8\x81 p303.bin", "\xe8\xa1\xa5\xe4\xb8\x81 p303.bin"},
    LogCase {"Accent", "caf\xc3\xa9", "caf\xc3\xa9"},
    LogCase {"NoBreakSpaceIsNoControl", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    LogCase {"FourBytes", "\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
