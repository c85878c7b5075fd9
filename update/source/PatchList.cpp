#include "PatchList.h"

#include "UpdaterState.h"
#include "VersionFile.h"

namespace Updater {

namespace {

bool isListSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

class TokenReader {
public:
    explicit TokenReader(const std::string& text) : m_text(text) {}

    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }

    // The next token; empty past the end of the text.
    std::string next()
    {
        skipBlanks();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !isListSpace(m_text[m_pos]))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && isListSpace(m_text[m_pos]))
            ++m_pos;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

} // namespace

void parsePatchList(std::uint32_t localVersion, std::vector<PatchEntry>& list,
                    const std::string& text, UpdaterState& state)
{
    list.clear();
    TokenReader tokens(text);
    while (!tokens.atEnd() && !state.restartMark.load()) {
        const std::string versionToken = tokens.next();
        // A token that is not a version stands for nothing; the next one is
        // tried as a version.
        std::uint32_t version = 0;
        if (!scanVersion(versionToken, &version))
            continue;
        const std::string url = tokens.next();
        const std::string flags = tokens.next();
        tokens.next(); // release notes: the main program's
        tokens.next(); // picture: the main program's
        if (version <= localVersion)
            continue;
        if (flags.find("-r") != std::string::npos)
            state.restartMark.store(true);
        list.push_back(PatchEntry { version, url });
    }
}

} // namespace Updater
