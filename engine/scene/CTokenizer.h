#pragma once

// Splits a zero-terminated UTF-16 buffer into tokens in place: delimiters
// after a token are overwritten with 0 and the tokens are returned as pointers
// into the buffer. A token in double quotes may hold delimiters; the quotes
// are not part of it. Not thread-safe; the buffer must outlive the tokenizer.

#include "core/VeskExport.h"

#include <QChar>
#include <QString>

namespace Vesk {

struct VESK_EXPORT SDelimiter {
    QString characters;

    SDelimiter() = default;
    explicit SDelimiter(const QString& chars) : characters(chars) {}
    virtual ~SDelimiter();

    bool isDelimiter(QChar c) const { return characters.contains(c); }
};

class VESK_EXPORT CTokenizer {
public:
    CTokenizer(QChar* buffer, const SDelimiter& delimiter);
    virtual ~CTokenizer();

    // The next token, zero-terminated inside the buffer, or null when the
    // buffer is exhausted.
    virtual QChar* nextToken();

private:
    QChar* m_current;
    QChar* m_next;
    SDelimiter m_delimiter;
};

} // namespace Vesk
