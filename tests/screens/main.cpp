// brivane_screens OUTPUT_FOLDER: the program's windows and the contact sheets
// of the resource trees, as PNG files for people to look at.

#include "ContactSheet.h"
#include "PictureTable.h"
#include "Screens.h"

#include "BrivaneResources.h"
#include "UpdateResources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// The registrations are static objects in several source files, whose order of construction is not
// fixed. A static inside the function is built on the first call, so the list exists whichever
// registration comes first.
std::vector<Screen>& screens()
{
    static std::vector<Screen> all;
    return all;
}

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so this has to come before
    // it. A platform already set by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBrivaneResources();
    initUpdateResources();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 1;
    }
    // Windows read and write the settings store: every screen sees an empty
    // one of its own, never the user's.
    QTemporaryDir store;
    // Has to precede the first QSettings object, because setPath() does not affect existing ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(store.path()));
    QFile qss(QStringLiteral(":/res/brivane/StyleSheets/brivane.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromLatin1(qss.readAll()));

    // Contact sheets of the compiled trees, folder by folder.
    PictureTable table;
    if (!table.load(QStringLiteral(BRIVANE_PICTURE_TABLE))) {
        std::fprintf(stderr, "%s\n", qPrintable(table.error()));
        return 1;
    }
    QMap<QString, std::shared_ptr<ContactSheet>> sheets;
    for (const PictureRow& row : table.rows()) {
        // The folder part of the path is the key, so pictures of one folder share a sheet, created
        // at its first row.
        const QString folder = QFileInfo(row.path).path();
        if (!sheets.contains(folder))
            sheets.insert(folder, std::make_shared<ContactSheet>(folder, QStringLiteral("DejaVu Sans")));
        sheets[folder]->add(QFileInfo(row.path).fileName(), QImageReader(QStringLiteral(":/") + row.path).read());
    }
    int written = 0;
    for (auto it = sheets.cbegin(); it != sheets.cend(); ++it) {
        QString name = it.key();
        // Makes a flat file name from the folder: res/update/image becomes
        // contact_res_update_image.png.
        name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
        written += it.value()->render().save(QDir(out).filePath(QStringLiteral("contact_%1.png").arg(name))) ? 1 : 0;
    }
    QSet<QString> names;
    int failed = 0;
    for (const Screen& s : screens()) {
        // The name is also the file name, so a second screen using it would overwrite the first
        // one's picture. It is not rendered and counts as failed.
        if (names.contains(s.name)) {
            std::fprintf(stderr, "screen %s: named twice\n", qPrintable(s.name));
            ++failed;
            continue;
        }
        names.insert(s.name);
        const QImage shot = s.render();
        // A null picture and a failed save are treated alike: the screen is reported and the loop
        // goes on, so one run lists all such screens.
        if (shot.isNull() || !shot.save(QDir(out).filePath(s.name + QStringLiteral(".png")))) {
            std::fprintf(stderr, "screen %s: no picture\n", qPrintable(s.name));
            ++failed;
        } else {
            ++written;
        }
    }
    std::printf("%d pictures written to %s\n", written, qPrintable(out));
    std::fflush(stdout);
    // Only screens count towards failed; contact sheets show up in the written total alone.
    return failed == 0 ? 0 : 1;
}
