/*
 * Cuts a buffer into tokens in one forward pass, writing a zero over the character that ends each
 * token. m_current carries the read position from call to call; once it rests on the terminating
 * zero, later calls return null.
 */
#include "scene/CTokenizer.h"

namespace Vesk {

SDelimiter::~SDelimiter() = default;

CTokenizer::CTokenizer(QChar* buffer, const SDelimiter& delimiter)
    : m_current(buffer), m_next(buffer), m_delimiter(delimiter)
{
}

CTokenizer::~CTokenizer() = default;

QChar* CTokenizer::nextToken()
{
    if (!m_current) {
        m_current = m_next;
        if (!m_current)
            return nullptr;
    }
    if (m_current->isNull()) {
        m_next = nullptr;
        return nullptr;
    }

    // A run of delimiters counts as one: with a comma, "a,,b" gives a and b, with no empty token
    // between them.
    while (!m_current->isNull() && m_delimiter.isDelimiter(*m_current))
        ++m_current;

    if (*m_current == QLatin1Char('"')) {
        // A quoted token runs to the closing quote, delimiters included; an
        // unclosed quote runs to the end of the buffer.
        QChar* token = ++m_current;
        while (!m_current->isNull() && *m_current != QLatin1Char('"'))
            ++m_current;
        if (m_current->isNull()) {
            m_next = nullptr;
            return token;
        }
        *m_current = QChar(0);
        // Step past the zero just written, or the next call would take it for the end of the
        // buffer.
        ++m_current;
        m_next = m_current;
        return token;
    }

    if (m_current->isNull()) {
        m_next = nullptr;
        return nullptr;
    }
    QChar* token = m_current;
    // A quote inside an unquoted token is an ordinary character.
    while (!m_current->isNull() && !m_delimiter.isDelimiter(*m_current))
        ++m_current;
    if (m_current->isNull()) {
        m_next = nullptr;
    } else {
        *m_current = QChar(0);
        ++m_current;
        m_next = m_current;
    }
    return token;
}

} // namespace Vesk
