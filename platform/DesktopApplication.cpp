/*
 * Finds the program that the desktop's settings name for a MIME type and builds the command that
 * opens a file with it. commandFor drives the steps: defaultEntry searches the association files
 * for an installed desktop entry, execValue reads its Exec line, splitExec cuts that into words,
 * and expandFieldCodes puts the file in. The order matters, since the file must go in after the
 * splitting. No state is kept between calls: the files are read anew each time, and the folders to
 * search come in through Places.
 */
#include "DesktopApplication.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <QUrl>

namespace Platform {

namespace {

// One "key file" (mimeapps.list, a desktop entry): groups of key=value
// lines, '#' comments. Keys keep their case; the last value of a key wins.
using KeyFile = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives no groups, the same as an empty one, so callers need no
// separate check for missing files.
KeyFile readKeyFile(const QString& path)
{
    KeyFile groups;
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" or without a key, and whatever stands before the first group
        // header. Only the first "=" separates, so "Exec=env A=b app" keeps the value "env A=b
        // app".
        if (eq <= 0 || group.isEmpty())
            continue;
        groups[group][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return groups;
}

QStringList splitList(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString id = item.trimmed();
        if (!id.isEmpty())
            items << id;
    }
    return items;
}

// Relative folders are ignored, and the fallback is used only when no absolute one is left:
// "rel:/opt/share" gives just "/opt/share", while "rel" alone gives the fallback.
QStringList pathList(const QByteArray& variable, const QStringList& fallback)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable.constData()));
    QStringList dirs;
    for (const QString& dir : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    return dirs.isEmpty() ? fallback : dirs;
}

QString singlePath(const QByteArray& variable, const QString& fallback)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable.constData()));
    // An unset variable reads as an empty string, which is not absolute, so it takes the fallback
    // too.
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// The association files in the order of precedence.
QStringList associationFiles(const DesktopApplication::Places& places)
{
    QStringList files;
    auto addFolder = [&](const QString& dir) {
        // Within one folder the files for the running desktops come before the general one, in the
        // order of `places.desktops`.
        for (const QString& desktop : places.desktops)
            files << QDir(dir).filePath(desktop + QStringLiteral("-mimeapps.list"));
        files << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    };
    for (const QString& dir : places.configDirs)
        addFolder(dir);
    for (const QString& dir : places.dataDirs)
        addFolder(QDir(dir).filePath(QStringLiteral("applications")));
    return files;
}

// The installed desktop entry of an id: "<data>/applications/<id>", or with
// the id's leading dash-separated parts taken as sub-folders ("kde4-a.desktop"
// in "kde4/a.desktop"). Empty when none, or when it is hidden.
QString installedEntry(const QString& id, const DesktopApplication::Places& places)
{
    if (id.contains(QLatin1Char('/')) || !id.endsWith(QLatin1String(".desktop")))
        return QString();
    for (const QString& dir : places.dataDirs) {
        const QDir applications(QDir(dir).filePath(QStringLiteral("applications")));
        QString candidate = id;
        for (;;) {
            const QString path = applications.filePath(candidate);
            // The first file found decides, even when it is unusable: a hidden entry, or one
            // without Exec, in an earlier data folder masks an entry of the same id in a later
            // one.
            if (QFileInfo(path).isFile())
                return DesktopApplication::execValue(path).isEmpty() ? QString() : path;
            const int dash = candidate.indexOf(QLatin1Char('-'));
            if (dash < 0)
                break;
            // Earlier dashes are slashes by now, so each round turns the next one: "a-b-c.desktop"
            // is tried as such, then as "a/b-c.desktop" and "a/b/c.desktop", before the next data
            // folder has its turn.
            candidate[dash] = QLatin1Char('/');
        }
    }
    return QString();
}

} // namespace

DesktopApplication::Places DesktopApplication::Places::fromEnvironment()
{
    Places places;
    const QString home = QDir::homePath();
    // The user's own folder goes in ahead of the system's, because the position in these lists is
    // the precedence.
    places.configDirs << singlePath("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    places.configDirs << pathList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    places.dataDirs << singlePath("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    places.dataDirs << pathList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    const QString desktops = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"));
    // The names become parts of file names, so "GNOME" is lowered to match "gnome-mimeapps.list"
    // and a name with a slash is skipped.
    for (const QString& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!desktop.contains(QLatin1Char('/')))
            places.desktops << desktop.toLower();
    return places;
}

QString DesktopApplication::defaultEntry(const QString& mimeType, const Places& places)
{
    const QStringList files = associationFiles(places);
    QVector<KeyFile> lists;
    for (const QString& file : files)
        lists << readKeyFile(file);

    // Defaults from all the files are tried before the first added association, and removals do
    // not touch them. An id without a usable entry is passed over for the next.
    for (const KeyFile& list : lists)
        for (const QString& id : splitList(list.value(QStringLiteral("Default Applications")).value(mimeType))) {
            const QString path = installedEntry(id, places);
            if (!path.isEmpty())
                return path;
        }

    // A removal in a file takes back the additions of the files after it
    // (less important) and of itself.
    QStringList removed;
    for (const KeyFile& list : lists) {
        removed << splitList(list.value(QStringLiteral("Removed Associations")).value(mimeType));
        for (const QString& id : splitList(list.value(QStringLiteral("Added Associations")).value(mimeType))) {
            if (removed.contains(id))
                continue;
            const QString path = installedEntry(id, places);
            if (!path.isEmpty())
                return path;
        }
    }
    return QString();
}

// Undoes only the string escapes of the key file; splitExec undoes the quoting afterwards. A
// quoted `\\$` in the file thus becomes `\$` here and `$` there. The result is empty for a hidden
// entry, an unreadable file or a missing Exec, which installedEntry relies on.
QString DesktopApplication::execValue(const QString& desktopEntryPath)
{
    const KeyFile entry = readKeyFile(desktopEntryPath);
    const QHash<QString, QString> group = entry.value(QStringLiteral("Desktop Entry"));
    if (group.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return QString();
    const QString raw = group.value(QStringLiteral("Exec"));
    QString value;
    value.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            value += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's': value += QLatin1Char(' '); break;
        case 'n': value += QLatin1Char('\n'); break;
        case 't': value += QLatin1Char('\t'); break;
        case 'r': value += QLatin1Char('\r'); break;
        case '\\': value += QLatin1Char('\\'); break;
        default:
            // Not a string escape: left for the quoting rules.
            value += c;
            value += next;
            break;
        }
    }
    return value.trimmed();
}

// Quotes may begin or end inside a word: `a"b c"d` gives the single word `ab cd`. Outside quotes a
// backslash is an ordinary character. `words` is written only on success.
bool DesktopApplication::splitExec(const QString& exec, QStringList* words)
{
    QStringList result;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()
                       && QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord) {
                result << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set for an opening quote as well, so that `""` yields an empty word instead of
        // vanishing.
        inWord = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            word += c;
    }
    if (quoted)
        return false;
    if (inWord)
        result << word;
    *words = result;
    return true;
}

// Works on words already split, so a path with spaces stays one argument. The file is given once:
// of "%f %u" the second code is dropped.
QStringList DesktopApplication::expandFieldCodes(const QStringList& words, const QString& file)
{
    QStringList result;
    bool fileGiven = false;
    for (const QString& word : words) {
        // Only a word left with nothing goes: "%i" disappears, while "--icon=%i" stays as
        // "--icon=".
        QString out;
        bool dropped = false; // a code of this word was dropped
        for (int i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            if (c != QLatin1Char('%') || i + 1 >= word.size()) {
                out += c;
                continue;
            }
            const QChar code = word.at(++i);
            switch (code.unicode()) {
            case '%':
                out += QLatin1Char('%');
                break;
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                if (!fileGiven) {
                    const bool url = code == QLatin1Char('u') || code == QLatin1Char('U');
                    out += url ? QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) : file;
                    fileGiven = true;
                } else {
                    dropped = true;
                }
                break;
            default:
                dropped = true; // %i %c %k %d %D %n %N %v %m and unknown codes
                break;
            }
        }
        // A word made of dropped codes only goes; an empty quoted word stays.
        if (!(dropped && out.isEmpty()))
            result << out;
    }
    // An Exec line without a file code still has to receive the file, so it becomes the last
    // argument.
    if (!fileGiven)
        result << file;
    return result;
}

DesktopApplication::Command DesktopApplication::commandFor(const QString& mimeType, const QString& file,
                                                           const Places& places)
{
    Command command;
    const QString entry = defaultEntry(mimeType, places);
    if (entry.isEmpty())
        return command;
    QStringList words;
    // Each failure returns the command still empty, so an empty `program` tells the caller that
    // nothing was found.
    if (!splitExec(execValue(entry), &words) || words.isEmpty())
        return command;
    words = expandFieldCodes(words, file);
    if (words.isEmpty() || words.first().isEmpty())
        return command;
    // takeFirst also removes the program from `words`, so this must come before the arguments are
    // copied.
    command.program = words.takeFirst();
    command.arguments = words;
    return command;
}

} // namespace Platform
