/*
 * Turns the text of a picture table into a list of picture rows, or stops at the first fault with
 * a message naming the place. load() only reads the file and hands its text to parse(), which
 * walks the lines once, remembers the current folder, and checks each column before it builds
 * rows. A braced name goes through expandBraces(), and every resulting name gets its own copy of
 * the row and a state from stateOfName(). Rows and error text are kept in the object, so a caller
 * tests the returned bool before using rows().
 */
#include "PictureTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

// parse() accepts a kind only if it is spelled exactly as here, including case. The list is built
// on the first call and the same object is returned afterwards, so the reference stays valid.
const QStringList& PictureTable::kinds()
{
    static const QStringList k = {
        QStringLiteral("button"),     // button face: state from the name, words and/or glyph
        QStringLiteral("toggle"),     // check box / radio indicator, "on" or off, optional words
        QStringLiteral("message"),    // message picture: sign and words
        QStringLiteral("background"), // flat panel with captions at given positions
        QStringLiteral("field"),      // inset frame of a line edit, combo box or view
        QStringLiteral("caption"),    // words on a flat strip (picture labels)
        QStringLiteral("glyph"),      // icon drawn from a named glyph
        QStringLiteral("emblem"),     // the program's emblem, optional words below
        QStringLiteral("slider"),     // slider handle or groove
        QStringLiteral("scrollbar"),  // scroll-bar track, handle or arrows
        QStringLiteral("progress"),   // progress-bar background, caps, middle
        QStringLiteral("frame"),      // one frame of the wait animation
        QStringLiteral("cursor"),     // mouse cursor picture
        QStringLiteral("icon"),       // window icon (.ico)
    };
    return k;
}

// Looks at the lower-cased name without folder and last extension, so "OK_Hover.png" is tested as
// "ok_hover". The order of the tests decides mixed names: "box_checked_disabled.png" is disabled,
// because that test comes before the pressed one.
QString PictureTable::stateOfName(const QString& name)
{
    const QString n = QFileInfo(name).completeBaseName().toLower();
    if (n.contains(QLatin1String("hover")))
        return QStringLiteral("hover");
    if (n.contains(QLatin1String("disab")) || n.contains(QLatin1String("disbl")))
        return QStringLiteral("disabled");
    if (n.contains(QLatin1String("press")) || n.contains(QLatin1String("pessed"))
        || n.endsWith(QLatin1String("_checked")))
        return QStringLiteral("pressed");
    return QStringLiteral("default");
}

// Clears the output first, so it is empty whenever the result is false. A name without braces is
// passed on as a single entry.
bool PictureTable::expandBraces(const QString& name, QStringList* out)
{
    out->clear();
    const int open = name.indexOf(QLatin1Char('{'));
    const int close = name.indexOf(QLatin1Char('}'));
    if (open < 0 && close < 0) {
        out->append(name);
        return true;
    }
    // A missing closing brace gives close = -1, which the test close < open also catches. The two
    // later searches reject a second pair and nesting.
    if (open < 0 || close < open || name.indexOf(QLatin1Char('{'), open + 1) >= 0
        || name.indexOf(QLatin1Char('}'), close + 1) >= 0)
        return false;
    const QString head = name.left(open);
    const QString tail = name.mid(close + 1);
    // For "ok_{a,b}.png" open is 3 and close is 7, so mid(4, 3) yields "a,b". An empty alternative
    // counts: "ok{,_hover}.png" gives "ok.png" and "ok_hover.png".
    const QStringList alternatives = name.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    if (alternatives.size() < 2)
        return false;
    for (const QString& a : alternatives)
        out->append(head + a.trimmed() + tail);
    return true;
}

// Returns false in every case, so that a caller can store the message and leave in one return
// statement.
bool PictureTable::fail(const QString& fileName, int line, const QString& what)
{
    m_error = QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(what);
    return false;
}

bool PictureTable::load(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = QStringLiteral("%1: cannot be read").arg(fileName);
        return false;
    }
    return parse(QString::fromUtf8(f.readAll()), fileName);
}

bool PictureTable::parse(const QString& text, const QString& fileName)
{
    // A failure further down returns at once and leaves the rows read so far in m_rows, so they
    // are a complete table only when the result is true.
    m_rows.clear();
    m_error.clear();
    QString folder;
    QSet<QString> seen;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The size test refuses "[]", which has no folder between its brackets.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                return fail(fileName, lineNo, QStringLiteral("malformed folder line"));
            folder = line.mid(1, line.size() - 2).trimmed();
            if (!folder.startsWith(QLatin1String("res/")) || folder.endsWith(QLatin1Char('/')))
                return fail(fileName, lineNo, QStringLiteral("a folder starts with res/ and has no trailing /"));
            continue;
        }
        if (folder.isEmpty())
            return fail(fileName, lineNo, QStringLiteral("row before any [folder] line"));
        // Six columns mean exactly five bars even when words or options are empty, and the words
        // themselves cannot contain a bar.
        const QStringList cols = line.split(QLatin1Char('|'));
        if (cols.size() != 6)
            return fail(fileName, lineNo, QStringLiteral("malformed row: %1 columns, 6 expected").arg(cols.size()));
        PictureRow base;
        base.line = lineNo;
        bool okW = false, okH = false;
        base.width = cols.at(1).trimmed().toInt(&okW);
        base.height = cols.at(2).trimmed().toInt(&okH);
        if (!okW || !okH || base.width <= 0 || base.height <= 0 || base.width > 4096 || base.height > 4096)
            return fail(fileName, lineNo, QStringLiteral("malformed size"));
        base.kind = cols.at(3).trimmed();
        if (!kinds().contains(base.kind))
            return fail(fileName, lineNo, QStringLiteral("unknown kind \"%1\"").arg(base.kind));
        base.words = cols.at(4).trimmed();
        // Spaces separate the options, so a value cannot contain one. Only the first "=" splits:
        // "a=b=c" stores "b=c" under "a". A repeated key keeps its last value.
        const QStringList opts = cols.at(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& o : opts) {
            const int eq = o.indexOf(QLatin1Char('='));
            if (eq == 0)
                return fail(fileName, lineNo, QStringLiteral("malformed option \"%1\"").arg(o));
            if (eq < 0)
                base.options.insert(o, QStringLiteral("1"));
            else
                base.options.insert(o.left(eq), o.mid(eq + 1));
        }
        const QString name = cols.at(0).trimmed();
        QStringList names;
        if (name.isEmpty() || !expandBraces(name, &names))
            return fail(fileName, lineNo, QStringLiteral("malformed name \"%1\"").arg(name));
        const bool ico = base.kind == QLatin1String("icon");
        for (const QString& n : names) {
            // The kind and the extension must agree both ways: an icon row needs .ico, and any
            // other row needs .png. The comparison is case-sensitive, so ".PNG" is refused.
            if (n.endsWith(QLatin1String(".ico")) != ico || !(n.endsWith(QLatin1String(".png")) || ico))
                return fail(fileName, lineNo, QStringLiteral("\"%1\": icons end in .ico, pictures in .png").arg(n));
            PictureRow row = base;
            row.path = folder + QLatin1Char('/') + n;
            row.state = stateOfName(n);
            // An explicit state option wins over the state spelled by the name, and it applies to
            // every alternative of a braced row.
            if (row.has(QStringLiteral("state")))
                row.state = row.option(QStringLiteral("state"));
            // The set covers the whole table, so a repeat is also found when a folder line occurs
            // twice or two braced rows overlap.
            if (seen.contains(row.path))
                return fail(fileName, lineNo, QStringLiteral("\"%1\" is named twice").arg(row.path));
            seen.insert(row.path);
            m_rows.append(row);
        }
    }
    if (m_rows.isEmpty())
        return fail(fileName, lines.size(), QStringLiteral("no pictures"));
    return true;
}
