// brivane_picture_generator: draws every picture of the picture table into the
// build tree and writes one Qt resource file per program.
//
//   brivane_picture_generator --table pictures.txt --out DIR --font-dir DIR
//       [--contact DIR] [--extra ALIAS=FILE]...
//
// Pictures whose path starts with "res/update/" go to DIR/update.qrc, all
// others to DIR/brivane.qrc; extras (style sheet, catalogues) are routed the
// same way by their alias. Any fault of the table ends the program with exit
// code 1 and "<table>:<line>: <what>" on stderr, which fails the build.

#include "ContactSheet.h"
#include "PicturePainter.h"
#include "PictureTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns the exit code, so that main() can report and leave in one statement.
int failWith(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

// Compares before writing, so a file whose content is the same keeps its modification time and a
// build that goes by times does not treat it as new. Returns true both when nothing had to be
// written and when the write succeeded.
bool writeIfChanged(const QString& path, const QByteArray& data)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == data)
        return true;
    // QSaveFile writes to a temporary file and replaces the target only in commit(). An error in
    // write() makes commit() return false, so the one check at the end covers both.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

// Encodes in memory so that the bytes can be compared with the file on disk. An empty array means
// failure, and main() tests for it.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

// Escapes <, >, & and the double quote, which is enough for element text and for the double-quoted
// alias attribute below.
QString xmlEscape(const QString& s)
{
    return s.toHtmlEscaped();
}

} // namespace

// Works in a fixed order: options, fonts, table, pictures, resource files, contact sheets. The
// first failure ends the run, so pictures written before it stay on disk while the .qrc files are
// written only after every picture and extra has passed.
int main(int argc, char** argv)
{
    // Offscreen: the generator runs in the build, where no display exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the environment variable has to be set
    // before it. Fonts and images also need the application object to exist.
    QGuiApplication app(argc, argv);

    QString table, out, fontDir, contact;
    QStringList extras;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        // An option standing last without its value matches no branch and ends in the usage
        // message. A repeated option keeps its last value, except --extra, which collects them.
        if (a == QLatin1String("--table") && hasValue) table = args.at(++i);
        else if (a == QLatin1String("--out") && hasValue) out = args.at(++i);
        else if (a == QLatin1String("--font-dir") && hasValue) fontDir = args.at(++i);
        else if (a == QLatin1String("--contact") && hasValue) contact = args.at(++i);
        else if (a == QLatin1String("--extra") && hasValue) extras << args.at(++i);
        else return failWith(QStringLiteral("usage: %1 --table FILE --out DIR --font-dir DIR [--contact DIR] [--extra ALIAS=FILE]...").arg(args.at(0)));
    }
    if (table.isEmpty() || out.isEmpty() || fontDir.isEmpty())
        return failWith(QStringLiteral("--table, --out and --font-dir are required"));

    // DejaVu Sans from its files, so that the pictures do not depend on the
    // fonts fontconfig happens to offer.
    QString family;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QDir(fontDir).filePath(QString::fromLatin1(file)));
        if (id < 0)
            return failWith(QStringLiteral("cannot load %1 from %2 (package fonts-dejavu-core)").arg(QLatin1String(file), fontDir));
        family = QFontDatabase::applicationFontFamilies(id).value(0);
    }

    PictureTable pictures;
    if (!pictures.load(table))
        return failWith(pictures.error());

    const PicturePainter painter(family);
    QMap<QString, QStringList> qrcFiles; // qrc name -> entries
    QMap<QString, ContactSheet*> sheets;
    QStringList sheetOrder;
    const QDir outDir(out);
    for (const PictureRow& row : pictures.rows()) {
        QImage image;
        QString error;
        if (!painter.paint(row, &image, &error))
            return failWith(QStringLiteral("%1:%2: %3: %4").arg(table).arg(row.line).arg(row.path, error));
        // Stops a picture whose drawn size differs from the table's width and height before
        // anything is written for it.
        if (image.width() != row.width || image.height() != row.height)
            return failWith(QStringLiteral("%1:%2: %3 drawn at the wrong size").arg(table).arg(row.line).arg(row.path));
        // The path below the output folder equals the resource path. Entries in a .qrc are
        // resolved relative to that file, so the same string serves as file name and, under the
        // prefix "/", as resource name.
        const QString file = outDir.filePath(row.path);
        if (!QDir().mkpath(QFileInfo(file).path()))
            return failWith(QStringLiteral("cannot create the folder of %1").arg(file));
        const QByteArray bytes = encode(image, row.kind == QLatin1String("icon") ? "ico" : "png");
        if (bytes.isEmpty() || !writeIfChanged(file, bytes))
            return failWith(QStringLiteral("%1:%2: cannot write %3").arg(table).arg(row.line).arg(file));
        const QString qrc = row.path.startsWith(QLatin1String("res/update/")) ? QStringLiteral("update") : QStringLiteral("brivane");
        qrcFiles[qrc] << QStringLiteral("    <file>%1</file>").arg(xmlEscape(row.path));
        const QString folder = QFileInfo(row.path).path();
        // One sheet per folder. The map sorts by folder name, so sheetOrder keeps the order in
        // which the table first mentions them.
        if (!sheets.contains(folder)) {
            sheets.insert(folder, new ContactSheet(folder, family));
            sheetOrder << folder;
        }
        sheets[folder]->add(QFileInfo(row.path).fileName(), image);
    }
    for (const QString& e : extras) {
        const int eq = e.indexOf(QLatin1Char('='));
        // eq <= 0 refuses both a missing "=" and an empty alias. Only the first "=" splits, so the
        // file name may contain more of them.
        if (eq <= 0 || !QFileInfo::exists(e.mid(eq + 1)))
            return failWith(QStringLiteral("--extra %1: ALIAS=FILE with an existing file").arg(e));
        const QString alias = e.left(eq);
        const QString qrc = alias.startsWith(QLatin1String("res/update/")) ? QStringLiteral("update") : QStringLiteral("brivane");
        // The file is given relative to the working directory, but the .qrc would resolve it
        // relative to itself, hence the absolute path.
        qrcFiles[qrc] << QStringLiteral("    <file alias=\"%1\">%2</file>")
                             .arg(xmlEscape(alias), xmlEscape(QFileInfo(e.mid(eq + 1)).absoluteFilePath()));
    }
    for (const QString& name : {QStringLiteral("brivane"), QStringLiteral("update")}) {
        QByteArray text = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
        QStringList entries = qrcFiles.value(name);
        // Sorting makes the text independent of the order of the table rows, so moving a row does
        // not rewrite the .qrc. Both files are written even when one has no entries.
        entries.sort();
        text += entries.join(QLatin1Char('\n')).toUtf8();
        text += "\n</qresource>\n</RCC>\n";
        if (!writeIfChanged(outDir.filePath(name + QStringLiteral(".qrc")), text))
            return failWith(QStringLiteral("cannot write %1.qrc").arg(name));
    }
    if (!contact.isEmpty()) {
        QDir().mkpath(contact);
        for (const QString& folder : sheetOrder) {
            QString fileName = folder;
            // Flattens the folder into one file name: "res/a/Log in" becomes "res_a_Log_in.png".
            fileName.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
            if (!sheets[folder]->render().save(QDir(contact).filePath(fileName + QStringLiteral(".png"))))
                return failWith(QStringLiteral("cannot write the contact sheet of %1").arg(folder));
        }
    }
    qDeleteAll(sheets);
    return 0;
}
