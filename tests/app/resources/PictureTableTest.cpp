// The picture table's reader and the generator's refusal of bad tables: a
// fault must stop the build and name the table line, never leave a picture
// missing or its words clipped.

#include "PictureTable.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* kHeader = "# test table\n[res/brivane/Images/Test]\n";

// A table that parse() must refuse, with the place and the reason it has to report.
struct BadTable
{
    const char* name;
    const char* rows;  // appended after kHeader (lines 1 and 2)
    int line;          // the line the error must name
    const char* words; // a piece of the message
};

const BadTable kBadTables[] = {
    {"path_twice", "a.png | 10 | 10 | glyph | | glyph=check alpha\na.png | 10 | 10 | glyph | | glyph=check alpha\n", 4, "named twice"},
    {"path_twice_through_braces", "b_{default,hover}.png | 40 | 20 | button | OK |\nb_hover.png | 40 | 20 | button | OK |\n", 4, "named twice"},
    {"unknown_kind", "a.png | 10 | 10 | sparkle | | \n", 3, "unknown kind"},
    {"too_few_columns", "a.png | 10 | 10 | glyph\n", 3, "columns"},
    {"bad_size", "a.png | ten | 10 | glyph | | glyph=check alpha\n", 3, "size"},
    {"ico_as_png", "a.png | 32 | 32 | icon | | alpha\n", 3, ".ico"},
    {"open_brace", "a_{x.png | 10 | 10 | glyph | | glyph=check alpha\n", 3, "malformed name"},
};

class BadTableTest : public ::testing::TestWithParam<BadTable>
{
};

TEST_P(BadTableTest, ReaderNamesTheLine)
{
    const BadTable& t = GetParam();
    PictureTable table;
    // Must stop the test if the table is accepted, since there would be no error text to look at.
    ASSERT_FALSE(table.parse(QString::fromUtf8(kHeader) + QString::fromUtf8(t.rows), QStringLiteral("pictures.txt")));
    EXPECT_TRUE(table.error().startsWith(QStringLiteral("pictures.txt:%1:").arg(t.line))) << qPrintable(table.error());
    EXPECT_TRUE(table.error().contains(QLatin1String(t.words))) << qPrintable(table.error());
}

INSTANTIATE_TEST_SUITE_P(Table, BadTableTest, ::testing::ValuesIn(kBadTables),
                         [](const ::testing::TestParamInfo<BadTable>& info) { return std::string(info.param.name); });

TEST(PictureTable, RowBeforeFolderIsRefused)
{
    PictureTable table;
    EXPECT_FALSE(table.parse(QStringLiteral("a.png | 1 | 1 | glyph | | alpha\n"), QStringLiteral("t")));
    EXPECT_TRUE(table.error().startsWith(QStringLiteral("t:1:")));
}

TEST(PictureTable, BracesExpandToStatesSpelledByTheNames)
{
    PictureTable table;
    // The four rows cover how a state is read from a name. An empty choice in the braces, as in
    // flickr.png, means default; the spellings "pessed" and "disbled" count as pressed and
    // disabled; unchecked and checked stand for default and pressed.
    ASSERT_TRUE(table.parse(QString::fromUtf8(kHeader)
                                + QStringLiteral("{save_default,save_hover,Save_pressed,save_disabled}.png | 57 | 23 | button | Save |\n"
                                                 "flickr{,_hover,_pessed,_disabled}.png | 183 | 48 | button | Log in |\n"
                                                 "handle_disbled.png | 12 | 15 | slider | | part=handle\n"
                                                 "radiobutton2_{unchecked,checked}.png | 57 | 58 | toggle | | shape=tile glyph=balancer\n"),
                            QStringLiteral("t")))
        << qPrintable(table.error());
    // Reduced to "file=state" strings, so one comparison covers names, states and order.
    QStringList got;
    for (const PictureRow& r : table.rows())
        got << r.path.section(QLatin1Char('/'), -1) + QLatin1Char('=') + r.state;
    // Rows stay in table order and the choices in brace order, which makes 4 + 4 + 1 + 2 entries.
    // The capital in Save_pressed is kept.
    EXPECT_EQ(got, (QStringList{"save_default.png=default", "save_hover.png=hover", "Save_pressed.png=pressed",
                                "save_disabled.png=disabled", "flickr.png=default", "flickr_hover.png=hover",
                                "flickr_pessed.png=pressed", "flickr_disabled.png=disabled", "handle_disbled.png=disabled",
                                "radiobutton2_unchecked.png=default", "radiobutton2_checked.png=pressed"}));
    // The folder line is put in front of the file name.
    EXPECT_EQ(table.rows().first().path, QStringLiteral("res/brivane/Images/Test/save_default.png"));
    // A picture made from braces keeps the line of its row, so later errors can still point into
    // the table.
    EXPECT_EQ(table.rows().first().line, 3);
}

// The generator itself, run as the build runs it.
class Generator : public ::testing::Test
{
protected:
    // Returns the generator's exit code, or -1 if it crashed, and replaces the text in err. It can
    // be called again within a test: the table file is overwritten, while the output folder stays
    // as it was.
    int run(const QString& table, QString* err)
    {
        const QString file = m_dir.filePath(QStringLiteral("pictures.txt"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(table.toUtf8());
        // The table must be on disk before the generator starts to read it.
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // In a build with the address sanitizer, a leak report would change the exit code and add
        // to the error text, and both are checked.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BRIVANE_PICTURE_GENERATOR),
                {QStringLiteral("--table"), file, QStringLiteral("--out"), m_dir.filePath(QStringLiteral("out")),
                 QStringLiteral("--font-dir"), QStringLiteral(BRIVANE_FONT_DIR)});
        EXPECT_TRUE(p.waitForFinished(120000));
        *err = QString::fromUtf8(p.readAllStandardError());
        // A crash must not look like an orderly refusal, which is exit code 1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QTemporaryDir m_dir;
};

// One row whose words are too large for the picture size given beside them.
struct Unfit
{
    const char* name;
    const char* row;
};

// One case for each kind of picture that carries words here. "Remove All Settings", for instance,
// has to go into a button of 30 x 20 pixels.
const Unfit kUnfit[] = {
    {"button_words", "b.png | 30 | 20 | button | Remove All Settings |\n"},
    {"message_words", "m.png | 120 | 30 | message | The source images resolution and format must be the same for each photo. | sign=warning\n"},
    {"caption_words", "c.png | 40 | 20 | caption | Privacy Settings |\n"},
    {"background_caption_off_the_edge", "g.png | 200 | 100 | background | Input folder for the batch@150,10,12 |\n"},
    {"toggle_words", "t.png | 40 | 18 | toggle | Ghost reduction | shape=check\n"},
};

class UnfitWords : public Generator, public ::testing::WithParamInterface<Unfit>
{
};

TEST_P(UnfitWords, FailTheGeneratorNamingTheLine)
{
    QString err;
    EXPECT_EQ(run(QString::fromUtf8(kHeader) + QStringLiteral("ok.png | 67 | 23 | button | OK |\n") + QString::fromUtf8(GetParam().row), &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("pictures.txt:4:"))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("fit"))) << qPrintable(err);
}

INSTANTIATE_TEST_SUITE_P(Table, UnfitWords, ::testing::ValuesIn(kUnfit),
                         [](const ::testing::TestParamInfo<Unfit>& info) { return std::string(info.param.name); });

// Three faults in turn. Since run() replaces the error text, a line number from an earlier run
// cannot satisfy a later check.
TEST_F(Generator, FailsOnAPathNamedTwiceAndOnAnUnknownKind)
{
    QString err;
    EXPECT_EQ(run(QString::fromUtf8(kHeader) + QStringLiteral("a.png | 67 | 23 | button | OK |\na.png | 67 | 23 | button | OK |\n"), &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("pictures.txt:4:"))) << qPrintable(err);
    EXPECT_EQ(run(QString::fromUtf8(kHeader) + QStringLiteral("a.png | 67 | 23 | knob | OK |\n"), &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("pictures.txt:3:"))) << qPrintable(err);
    // Here the kind is known but the glyph's name is not, which must also stop the generator.
    EXPECT_EQ(run(QString::fromUtf8(kHeader) + QStringLiteral("a.png | 16 | 16 | glyph | | glyph=teapot alpha\n"), &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("pictures.txt:3:"))) << qPrintable(err);
}

TEST_F(Generator, WritesPicturesAndOneResourceFilePerProgram)
{
    QString err;
    // Two folders in one table, one for each program, and one row with braces to show that
    // expanded names reach the resource file.
    ASSERT_EQ(run(QString::fromUtf8(kHeader)
                      + QStringLiteral("ok_{default,pressed}.png | 67 | 23 | button | OK |\n"
                                       "[res/update/image]\ntip1.png | 354 | 114 | message | Updated successfully! | sign=tick\n"),
                  &err),
              0)
        << qPrintable(err);
    const QDir out(m_dir.filePath(QStringLiteral("out")));
    // The folder decides the resource file: res/brivane goes to brivane.qrc and res/update to
    // update.qrc.
    QFile brivane(out.filePath(QStringLiteral("brivane.qrc"))), update(out.filePath(QStringLiteral("update.qrc")));
    ASSERT_TRUE(brivane.open(QIODevice::ReadOnly));
    ASSERT_TRUE(update.open(QIODevice::ReadOnly));
    const QByteArray b = brivane.readAll(), u = update.readAll();
    EXPECT_TRUE(b.contains("res/brivane/Images/Test/ok_pressed.png"));
    // Neither program may carry the other's pictures, so each list is also checked for what must
    // be absent.
    EXPECT_FALSE(b.contains("tip1.png"));
    EXPECT_TRUE(u.contains("res/update/image/tip1.png"));
    EXPECT_FALSE(u.contains("ok_default.png"));
    // A name in the resource file is not enough; the picture has to exist under the same path in
    // the output folder.
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("res/update/image/tip1.png"))));
}


// The leftmost column holding a pixel of the words (light grey; signs are
// coloured or dark, backgrounds darker).
int firstWordsColumn(const QImage& image)
{
    // Columns form the outer loop, so the first hit is the leftmost one whatever its height.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // All three channels must be bright: 200, 200, 200 counts as words, while a yellow of
            // 255, 200, 0 does not.
            if (c.red() > 170 && c.green() > 170 && c.blue() > 170)
                return x;
        }
    // No words found. The test below rules this out by asking for a column beyond 60.
    return -1;
}

// A one-line message (shown at the left of the message box) puts its sign and
// words in the same columns as a full-size message, with or without a sign.
TEST_F(Generator, OneLineMessagesLineUpWithFullSizeOnes)
{
    QString err;
    // The full-size picture gives the reference; the other two are one-line messages, one with a
    // sign and one without.
    ASSERT_EQ(run(QString::fromUtf8(kHeader)
                      + QStringLiteral("full.png | 354 | 114 | message | Image cannot be loaded ! | sign=warning\n"
                                       "line.png | 310 | 37 | message | Image save failed! | sign=warning\n"
                                       "plain.png | 310 | 37 | message | Shutting down, please wait... | sign=none\n"),
                  &err),
              0)
        << qPrintable(err);
    const QDir out(m_dir.filePath(QStringLiteral("out/res/brivane/Images/Test")));
    const QImage full(out.filePath(QStringLiteral("full.png")));
    const QImage line(out.filePath(QStringLiteral("line.png")));
    const QImage plain(out.filePath(QStringLiteral("plain.png")));
    // A picture that could not be loaded has no columns to search, so it is reported here and not
    // as a wrong position.
    ASSERT_FALSE(full.isNull());
    ASSERT_FALSE(line.isNull());
    ASSERT_FALSE(plain.isNull());
    const int column = firstWordsColumn(full);
    // Besides ruling out -1, this makes sure the column found lies to the right of the sign, whose
    // middle is at 44.
    ASSERT_GT(column, 60);
    // Two pixels of play, since letters do not begin at exactly the same distance from their
    // starting point.
    EXPECT_NEAR(firstWordsColumn(line), column, 2);
    // Without a sign the words must not move left into the free space.
    EXPECT_NEAR(firstWordsColumn(plain), column, 2);
    // The sign sits where the full-size sign does: its middle column is not
    // the background.
    EXPECT_NE(line.pixelColor(44, line.height() / 2 + 4), line.pixelColor(2, 2));
}

} // namespace
