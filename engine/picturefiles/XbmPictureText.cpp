#include "picturefiles/XbmPictureText.h"

#include "picturefiles/PictureFileWindow.h"

#include <QByteArray>

#include <cstring>

namespace Vesk {
namespace XbmPictureText {

namespace {

// FreeImage's reader takes lines of up to 512 bytes into a buffer of 512,
// and puts its terminating NUL after them: a line that fills the buffer has
// it written past the end (its check of a line's length looks for one of
// 511 characters, which it refuses).
constexpr std::size_t kLineBuffer = 512;

// A number of more digits than this is no size the loader reads.
constexpr int kMostDigits = 9;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a hexadecimal digit, or -1.
int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A line as the reader's scanf patterns see it: up to its first NUL byte.
class Line {
public:
    explicit Line(const QByteArray& bytes)
        : m_text(bytes.constData())
        , m_end(bytes.constData() + std::strlen(bytes.constData()))
    {
    }

    // Takes `word` when the text goes on with it.
    bool take(const char* word)
    {
        const std::size_t length = std::strlen(word);
        if (std::size_t(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0)
            return false;
        m_at += length;
        return true;
    }

    void skipSpace()
    {
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
    }

    // The next word (a run of bytes that are not white space), after any
    // white space; empty at the end.
    QByteArray word()
    {
        skipSpace();
        const char* start = m_at;
        while (m_at < m_end && !isSpace(*m_at))
            ++m_at;
        return QByteArray(start, int(m_at - start));
    }

    // A decimal number as scanf's "%d" reads it: white space, a sign, the
    // digits. False when there is none. `plain` is false for a number the
    // loader does not take as a size (a minus sign, too many digits); its
    // value is then 0.
    bool number(std::int64_t* value, bool* plain)
    {
        skipSpace();
        bool negative = false;
        if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
            negative = *m_at++ == '-';
        const char* digits = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == digits)
            return false;
        while (digits < m_at - 1 && *digits == '0')
            ++digits;
        *plain = !negative && m_at - digits <= kMostDigits;
        *value = 0;
        if (*plain)
            for (const char* d = digits; d < m_at; ++d)
                *value = *value * 10 + (*d - '0');
        return true;
    }

private:
    const char* m_text;
    const char* m_end;
    const char* m_at = m_text;
};

// "static <type...> <name>": the declaration as the reader's pattern
// "static <type> %s = {" takes it (a white space in a scanf pattern
// matches any amount of it, none as well).
bool declares(const QByteArray& bytes, const char* const* type)
{
    Line line(bytes);
    if (!line.take("static"))
        return false;
    for (; *type; ++type) {
        line.skipSpace();
        if (!line.take(*type))
            return false;
    }
    return !line.word().isEmpty();
}

QString endsEarly(std::uint64_t found, std::uint64_t needed, const Header& header)
{
    return QStringLiteral("the XBM file ends after %1 of the %2 values of bits its %3 x %4 picture needs")
        .arg(found)
        .arg(needed)
        .arg(header.width)
        .arg(header.height);
}

QString malformed(std::uint64_t index)
{
    return QStringLiteral("value %1 of the XBM file's bits is no hexadecimal number of its size").arg(index + 1);
}

} // namespace

Header readHeader(PictureFileWindow& file)
{
    static const char* const kShort[] = {"short", nullptr};
    static const char* const kChar[] = {"char", nullptr};
    static const char* const kUnsignedChar[] = {"unsigned", "char", nullptr};
    Header header;
    // The last definition of each side, and whether it was a size the
    // loader takes.
    std::int64_t width = -1;
    std::int64_t height = -1;
    bool widthPlain = true;
    bool heightPlain = true;
    std::uint64_t at = 0;
    for (;;) {
        // The next line: up to and with its newline, at most 512 bytes. The
        // reader takes no line from the end of the file without a newline:
        // the header has ended there.
        QByteArray bytes;
        bool ended = false;
        while (std::size_t(bytes.size()) < kLineBuffer) {
            std::size_t available = 0;
            const unsigned char* p = file.bytesAt(at, kLineBuffer - std::size_t(bytes.size()), &available);
            if (!p)
                return header;
            const void* newline = std::memchr(p, '\n', available);
            const std::size_t taken
                = newline ? std::size_t(static_cast<const unsigned char*>(newline) - p) + 1 : available;
            bytes.append(reinterpret_cast<const char*>(p), int(taken));
            at += taken;
            if (newline) {
                ended = true;
                break;
            }
        }
        if (std::size_t(bytes.size()) == kLineBuffer) {
            header.read = true;
            header.refusal = QStringLiteral("a line of the XBM file's header is longer than 511 characters, which "
                                            "the image library's reader writes past its buffer for");
            return header;
        }
        if (!ended)
            return header;
        if (std::strlen(bytes.constData()) == kLineBuffer - 1)
            return header; // the reader refuses the line by itself

        Line line(bytes);
        std::int64_t value = 0;
        bool plain = true;
        if (line.take("#define")) {
            const QByteArray name = line.word();
            if (!name.isEmpty() && line.number(&value, &plain)) {
                const int underscore = name.lastIndexOf('_');
                const QByteArray key = underscore < 0 ? name : name.mid(underscore + 1);
                if (key == "width") {
                    width = value;
                    widthPlain = plain;
                } else if (key == "height") {
                    height = value;
                    heightPlain = plain;
                }
                continue;
            }
        }
        const bool x10 = declares(bytes, kShort);
        if (!x10 && !declares(bytes, kChar) && !declares(bytes, kUnsignedChar))
            continue;
        if (width < 0 || height < 0)
            return header; // the reader refuses a file without both sizes
        header.read = true;
        header.width = width;
        header.height = height;
        header.x10 = x10;
        header.valuesStart = at;
        if (!widthPlain || !heightPlain || width == 0 || height == 0)
            header.refusal = QStringLiteral("the XBM file's width or height is no size of a picture");
        return header;
    }
}

QString shortfall(PictureFileWindow& file)
{
    const Header header = readHeader(file);
    if (!header.read || !header.refusal.isEmpty())
        return header.refusal;
    // The reader's bytes a row: whole bytes, and in the X10 form whole
    // 16-bit values, of which the last byte is padding for some widths.
    const std::uint64_t width = std::uint64_t(header.width);
    const bool padded = header.x10 && width % 16 >= 1 && width % 16 <= 8;
    const std::uint64_t rowBytes = (width + 7) / 8 + (padded ? 1 : 0);
    const std::uint64_t bytes = rowBytes * std::uint64_t(header.height);
    PictureFileCursor in(file, header.valuesStart);
    if (header.x10) {
        // Each value: an 'x', then two pairs of hexadecimal digits.
        const std::uint64_t values = (bytes + 1) / 2;
        for (std::uint64_t v = 0; v < values; ++v) {
            int c = in.next();
            while (c >= 0 && c != 'x')
                c = in.next();
            if (c < 0)
                return endsEarly(v, values, header);
            for (int digit = 0; digit < 4; ++digit) {
                c = in.next();
                if (c < 0)
                    return endsEarly(v, values, header);
                if (hexValue(c) < 0)
                    return malformed(v);
            }
        }
        return QString();
    }
    // Each value: anything up to its first hexadecimal digit, then digits
    // (an 'x' only after nothing but zeros) up to the character that ends
    // it, which the reader takes too.
    for (std::uint64_t v = 0; v < bytes; ++v) {
        int c = in.next();
        while (c >= 0 && hexValue(c) < 0)
            c = in.next();
        if (c < 0)
            return endsEarly(v, bytes, header);
        int value = hexValue(c);
        for (;;) {
            c = in.next();
            if (c < 0)
                return endsEarly(v, bytes, header);
            const int digit = hexValue(c);
            if (digit >= 0) {
                value = (value << 4) | digit;
                if (value >= 256)
                    return malformed(v);
            } else if (c == 'x' || c == 'X') {
                if (value != 0)
                    return malformed(v);
            } else {
                break;
            }
        }
    }
    return QString();
}

} // namespace XbmPictureText
} // namespace Vesk
