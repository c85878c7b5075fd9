// The compiled resource trees against the picture table and against every
// resource path the programs' sources name.

#include "PictureTable.h"
#include "ResourceTestSetup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Registers the resource trees before the first test of the suite, because the tests open
// ":/res/..." paths. Other suites call registerResourceTrees() too; its static flag keeps the
// registration to one run per process.
class ResourceTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerResourceTrees(); }
};

// Walks the table row by row. A picture that does not decode ends the whole test at that row,
// while wrong sizes or alpha flags are gathered over the rows.
TEST_F(ResourceTree, EveryRowIsDrawnAtItsSizeAndAlpha)
{
    PictureTable table;
    ASSERT_TRUE(table.load(QStringLiteral(BRIVANE_PICTURE_TABLE))) << qPrintable(table.error());
    for (const PictureRow& row : table.rows()) {
        SCOPED_TRACE(qPrintable(QStringLiteral("pictures.txt:%1 %2").arg(row.line).arg(row.path)));
        // Table paths carry no ":/" prefix, so it is added here. A QImageReader is used rather
        // than QImage's file constructor because it can report why decoding failed.
        QImageReader reader(QStringLiteral(":/") + row.path);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << qPrintable(reader.errorString());
        EXPECT_EQ(image.width(), row.width);
        EXPECT_EQ(image.height(), row.height);
        // hasAlphaChannel() asks about the pixel format, not the pixels: a picture stored with
        // alpha counts as having it even when every pixel is opaque.
        EXPECT_EQ(image.hasAlphaChannel(), row.alpha());
        if (row.option(QStringLiteral("alpha")) == QLatin1String("soft")) {
            // Shaped windows take these pictures' alpha as their mask: no hole.
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            // Starts at fully opaque and keeps the lowest alpha seen. One pixel of alpha 0 fails
            // the row; a lowest alpha of 1 still passes.
            int minAlpha = 255;
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x)
                    minAlpha = qMin(minAlpha, qAlpha(argb.pixel(x, y)));
            EXPECT_GT(minAlpha, 0);
        }
    }
}

TEST_F(ResourceTree, MessageBoxBackgroundIsOpaqueAndFitsTheDialog)
{
    // Shaped dialogs take their size from these pictures.
    const struct { const char* path; int w, h; } frames[] = {
        {":/res/brivane/Images/WarningDlg/background.png", 354, 147},
        {":/res/update/image/background.png", 374, 165},
        {":/res/update/image/infoWindowBg.png", 374, 165},
    };
    for (const auto& f : frames) {
        const QImage img(QString::fromLatin1(f.path));
        ASSERT_FALSE(img.isNull()) << f.path;
        EXPECT_EQ(img.size(), QSize(f.w, f.h)) << f.path;
        EXPECT_FALSE(img.hasAlphaChannel()) << f.path;
    }
}

TEST_F(ResourceTree, UpdateNoticeBackgroundHasRoundedCornersWithoutHalfTransparentPixels)
{
    // The update notice takes its outline from this picture: the corners are
    // cut, the body is opaque, and no pixel is half transparent (a window
    // mask is one bit deep).
    const QImage img = QImage(QStringLiteral(":/res/brivane/Images/Update/background2.png"))
                           .convertToFormat(QImage::Format_ARGB32);
    // Must hold before the pixel reads below: their coordinates reach 439 and 369, the last column
    // and row of this size.
    ASSERT_EQ(img.size(), QSize(440, 370));
    for (const QPoint corner : {QPoint(0, 0), QPoint(439, 0), QPoint(0, 369), QPoint(439, 369)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // The middles of the four edges, the centre, and a point 8 pixels in from the top left corner,
    // so the cut may not reach that far.
    for (const QPoint body : {QPoint(220, 0), QPoint(0, 185), QPoint(439, 185), QPoint(220, 369), QPoint(8, 8),
                              QPoint(220, 185)})
        EXPECT_EQ(qAlpha(img.pixel(body)), 255) << body.x() << "," << body.y();
    // Adds 1 for each pixel whose alpha is neither 0 nor 255: alpha 128 counts, both ends do not.
    int partial = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            partial += qAlpha(img.pixel(x, y)) != 0 && qAlpha(img.pixel(x, y)) != 255;
    EXPECT_EQ(partial, 0);
}

// Expands "%1" texts by the table of expansions; returns false for a text
// with "%" that the table does not know.
bool expand(const QString& text, const QMap<QString, QStringList>& expansions, QStringList* out)
{
    // A text without "%" is already a full path and comes back as a list of one.
    if (!text.contains(QLatin1Char('%'))) {
        *out = QStringList{text};
        return true;
    }
    // The key is the whole text, not its folder or pattern. On this return *out keeps whatever it
    // held.
    if (!expansions.contains(text))
        return false;
    out->clear();
    for (const QString& v : expansions.value(text))
        out->append(QString(text).replace(QStringLiteral("%1"), v));
    return true;
}

// Folders count as existing too, since sources may name a folder and append the file name later.
bool resourceExists(const QString& path)
{
    if (QFileInfo(path).isFile() || QFileInfo(path).isDir())
        return true;
    // A name stem that the code completes by state ("..._") must begin at
    // least one picture of its folder.
    if (path.endsWith(QLatin1Char('_'))) {
        // Splits at the last slash: ":/res/a/btn_" gives the folder ":/res/a" and the stem "btn_",
        // which "btn_on.png" would satisfy.
        const QFileInfo stem(path);
        QDirIterator it(stem.path());
        while (it.hasNext())
            if (QFileInfo(it.next()).fileName().startsWith(stem.fileName()))
                return true;
    }
    return false;
}

TEST_F(ResourceTree, EveryResourcePathNamedInTheSourcesExists)
{
    QMap<QString, QStringList> expansions;
    QFile ex(QStringLiteral(BRIVANE_RESOURCE_PATH_EXPANSIONS));
    ASSERT_TRUE(ex.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QString& line : QString::fromUtf8(ex.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line reads "text|value,value". Only the column as a whole is trimmed, so a space after
        // a comma stays part of the value. A repeated text replaces its earlier entry.
        const QStringList cols = line.split(QLatin1Char('|'));
        ASSERT_EQ(cols.size(), 2) << qPrintable(line);
        expansions.insert(cols[0].trimmed(), cols[1].trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts));
    }

    QFile list(QStringLiteral(BRIVANE_RESOURCE_PATHS));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text)) << "collected by the target collect_resource_paths";
    int checked = 0;
    for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // In "a.cpp:12: :/res/x.png" the separator is found at 8, so where is "a.cpp:12" and, two
        // characters on, text is ":/res/x.png".
        const int sep = line.indexOf(QStringLiteral(": :/res/"));
        ASSERT_GT(sep, 0) << qPrintable(line);
        const QString where = line.left(sep);
        const QString text = line.mid(sep + 2);
        QStringList paths;
        ASSERT_TRUE(expand(text, expansions, &paths))
            << qPrintable(where) << ": \"" << qPrintable(text)
            << "\" holds a %-argument: add its values to resource_path_expansions.txt";
        for (const QString& p : paths) {
            EXPECT_TRUE(resourceExists(p)) << qPrintable(where) << " names " << qPrintable(p)
                                           << ", which no row of app/resources/pictures.txt draws";
            ++checked;
        }
    }
    // Without this an empty list would pass, as the loop would have nothing to check.
    EXPECT_GT(checked, 0) << "the collection found no resource path at all";
}

TEST(ResourcePathExpansion, PercentTextsNeedAnEntry)
{
    const QMap<QString, QStringList> table{{QStringLiteral(":/a/%1.png"), {QStringLiteral("1"), QStringLiteral("2")}}};
    QStringList out;
    ASSERT_TRUE(expand(QStringLiteral(":/a/%1.png"), table, &out));
    EXPECT_EQ(out, (QStringList{QStringLiteral(":/a/1.png"), QStringLiteral(":/a/2.png")}));
    EXPECT_FALSE(expand(QStringLiteral(":/b/%1.png"), table, &out));
}

} // namespace
