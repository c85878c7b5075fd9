#include "ProfileReader.h"

#include <fstream>
#include <sstream>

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

std::string readProfileValue(std::istream& file, const std::string& section, const std::string& key,
                             const std::string& defaultValue, std::size_t maxChars)
{
    bool inSection = false;
    bool sectionSeen = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text[0] == '[') {
            const std::size_t close = text.find(']');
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
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        if (!sameName(trimmed(text.substr(0, equals)), key))
            continue;
        std::string value = trimmed(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return cut(value, maxChars);
    }
    return cut(defaultValue, maxChars);
}

} // namespace

std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& defaultValue,
                              std::size_t maxChars)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return cut(defaultValue, maxChars);
    return readProfileValue(file, section, key, defaultValue, maxChars);
}

std::string readProfileStringOfText(const std::string& text, const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t maxChars)
{
    std::istringstream file(text);
    return readProfileValue(file, section, key, defaultValue, maxChars);
}

} // namespace Platform
