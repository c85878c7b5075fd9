#pragma once

// Reads one value of an INI file the way the Windows profile-string reader
// does: section and key names match without regard to ASCII case, the value
// after "=" is trimmed and loses one pair of surrounding double quotes, the
// first matching key of the first matching section wins, lines beginning
// with ";" are comments. A missing file, section or key gives the default,
// and so does a path that is no regular file (a named pipe, a device): it is
// never waited on.

#include <cstddef>
#include <string>

namespace Platform {

// At most `maxChars` characters of the value (or of the default) are
// returned, as a reader with a buffer of maxChars + 1 bytes would.
std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& defaultValue,
                              std::size_t maxChars);

// The same for the text of an INI file already in memory.
std::string readProfileStringOfText(const std::string& text, const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t maxChars);

} // namespace Platform
