/*
 * Finds one value in INI text in a single forward pass that stops at the first match. Both entry
 * points feed the same template, which pulls lines from a callable: one reads an open descriptor
 * block by block, the other a string already in memory. Text is handled as bytes, with no
 * decoding, and nothing is kept between calls.
 */
#include "ProfileReader.h"

#include "RegularFile.h"

#include <cerrno>
#include <sstream>

#include <unistd.h>

namespace Platform {

namespace {

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Folds only A to Z by hand, so the result does not depend on the locale; bytes outside ASCII must
// match exactly.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string cut(std::string value, std::size_t maxChars)
{
    if (value.size() > maxChars)
        value.resize(maxChars);
    return value;
}

// The lines of an open file, read a block at a time.
class DescriptorLines {
public:
    explicit DescriptorLines(int fd) : m_fd(fd) {}

    // Gives the same lines as std::getline: a last line without a line feed still counts, an empty
    // rest after the final line feed does not. "a\nb" gives "a", "b", then false.
    bool operator()(std::string& line)
    {
        line.clear();
        for (;;) {
            const std::size_t end = m_buffer.find('\n', m_at);
            if (end != std::string::npos) {
                line.append(m_buffer, m_at, end - m_at);
                m_at = end + 1;
                return true;
            }
            // No line feed in what is left of the block: keep it and go on with the next one, so a
            // line may span several blocks.
            line.append(m_buffer, m_at, std::string::npos);
            m_buffer.clear();
            m_at = 0;
            if (m_ended)
                return !line.empty();
            char block[4096];
            ssize_t n;
            do {
                n = ::read(m_fd, block, sizeof(block));
            } while (n < 0 && errno == EINTR);
            // A read error ends the text just as the end of the file does; the lines before it
            // still count.
            if (n <= 0)
                m_ended = true;
            else
                m_buffer.assign(block, static_cast<std::size_t>(n));
        }
    }

private:
    // Borrowed: the caller keeps it open while lines are being read.
    int m_fd;
    std::string m_buffer;
    std::size_t m_at = 0;
    bool m_ended = false;
};

// `nextLine` gives the file's lines one by one, without their line feeds,
// and false after the last.
template <typename NextLine>
std::string readProfileValue(NextLine nextLine, const std::string& section, const std::string& key,
                             const std::string& defaultValue, std::size_t maxChars)
{
    bool inSection = false;
    bool sectionSeen = false;
    std::string line;
    while (nextLine(line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text[0] == '[') {
            const std::size_t close = text.find(']');
            // For "[Tone]" the bracket is at 5, so 4 characters from index 1 are taken. Without a
            // "]" the rest of the line is the name.
            const std::string name = trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // Only the first section of that name is read, as on Windows.
            if (inSection)
                break;
            inSection = !sectionSeen && sameName(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" splits the line, so the value may hold more of them: "a=b=c" gives "b=c"
        // for key "a".
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        if (!sameName(trimmed(text.substr(0, equals)), key))
            continue;
        std::string value = trimmed(text.substr(equals + 1));
        // The size test keeps a lone quote from serving as both ends. Trimming came before, so
        // blanks inside the quotes stay.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // An empty value is returned as it is; the default is only for a key that was not found.
        return cut(value, maxChars);
    }
    return cut(defaultValue, maxChars);
}

} // namespace

std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& defaultValue,
                              std::size_t maxChars)
{
    // A pipe, a device or a socket in the file's place reads as a missing
    // file: never waited on, never read without end.
    const Descriptor file = openRegularFile(path.c_str());
    if (!file.valid())
        return cut(defaultValue, maxChars);
    // `file` lives until this call has returned, so the descriptor stays valid for the whole pass.
    return readProfileValue(DescriptorLines(file.get()), section, key, defaultValue, maxChars);
}

std::string readProfileStringOfText(const std::string& text, const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t maxChars)
{
    std::istringstream file(text);
    return readProfileValue([&file](std::string& line) { return bool(std::getline(file, line)); }, section, key,
                            defaultValue, maxChars);
}

} // namespace Platform
