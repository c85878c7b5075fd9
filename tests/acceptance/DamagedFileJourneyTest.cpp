// Files that are not the pictures they claim to be: a JPEG cut short, a
// JPEG with a segment libjpeg does not know over a damaged EXIF block, a
// text file named ".tif", an empty file and a folder named ".jpg", each
// opened through "Open File" and each dropped on the window from a file
// manager. The program says it cannot load the picture (its message box,
// message 4, which names no reason; the reason goes to standard error) and
// goes on: a good JPEG opened next is shown. OpenEXR files from other tools
// named at start: one with overscan is shown, one whose picture cannot be
// told gets the message. Pictures named at start whose EXIF block the image
// library's reader cannot read safely: each is shown without it.
#include "AcceptanceFixture.h"
#include "CAlgorithmWidget.h"
#include "CRenderViewWidget.h"
#include "ExifBlockFiles.h"
#include "FloatPictureFixtures.h"
#include "KitDng.h"
#include "ModalShot.h"
#include "StreamCapture.h"

#include <QByteArray>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kCannotLoadMessage = 4;

enum class Damage { JpegCutShort, JpegUnknownMarker, TextNamedTif, EmptyJpeg, FolderNamedJpg };
enum class Way { OpenAction, Drop };

struct DamagedCase
{
    const char* name;
    Damage damage;
    Way way;
    const char* reason; // on standard error after the file's name
};

const DamagedCase kCases[] = {
    {"JpegCutShortOpened", Damage::JpegCutShort, Way::OpenAction,
     "the JPEG file ends before its end-of-image marker"},
    {"JpegUnknownMarkerOpened", Damage::JpegUnknownMarker, Way::OpenAction, "Unsupported marker type 0xf0"},
    {"TextNamedTifOpened", Damage::TextNamedTif, Way::OpenAction, "Not a picture format the program reads"},
    {"EmptyJpegOpened", Damage::EmptyJpeg, Way::OpenAction, "The file is empty"},
    {"FolderNamedJpgOpened", Damage::FolderNamedJpg, Way::OpenAction, "Is a folder, not a file"},
    {"JpegCutShortDropped", Damage::JpegCutShort, Way::Drop, "the JPEG file ends before its end-of-image marker"},
    {"JpegUnknownMarkerDropped", Damage::JpegUnknownMarker, Way::Drop, "Unsupported marker type 0xf0"},
    {"TextNamedTifDropped", Damage::TextNamedTif, Way::Drop, "Not a picture format the program reads"},
    {"EmptyJpegDropped", Damage::EmptyJpeg, Way::Drop, "The file is empty"},
    {"FolderNamedJpgDropped", Damage::FolderNamedJpg, Way::Drop, "Is a folder, not a file"},
};

class DamagedFileJourney : public AcceptanceTest
{
protected:
    // The damaged file in the working folder.
    QString makeFile(Damage damage)
    {
        if (damage == Damage::EmptyJpeg) {
            // A download that never got its first byte.
            const QString file = path(QStringLiteral("download.jpg"));
            QFile empty(file);
            EXPECT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
            return file;
        }
        if (damage == Damage::FolderNamedJpg) {
            // A camera's export folder, named after its first picture.
            const QString folder = path(QStringLiteral("IMG_0001.jpg"));
            EXPECT_TRUE(QDir().mkpath(folder));
            return folder;
        }
        if (damage == Damage::TextNamedTif) {
            const QString file = path(QStringLiteral("holiday notes.tif"));
            QFile text(file);
            EXPECT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("Day 1: harbour at dawn, bracket of five.\nDay 2: rain.\n");
            return file;
        }
        if (damage == Damage::JpegUnknownMarker) {
            // A real JPEG with a segment of a marker libjpeg does not know
            // (0xF0) whose length spans an EXIF block the image library's
            // reader could not read safely: it parsed the block and ended
            // the program.
            const QString file = copyTestData(QStringLiteral("kart_green_400x266.jpg"),
                                              QStringLiteral("kart_marker.jpg"));
            QFile jpeg(file);
            EXPECT_TRUE(jpeg.open(QIODevice::ReadWrite));
            const QByteArray bytes = jpeg.readAll();
            const QByteArray block = ExifBlockFiles::app1(ExifBlockFiles::damagedBlock());
            const int length = block.size() + 2;
            const QByteArray hiding
                = QByteArray("\xFF\xF0", 2) + char(length >> 8) + char(length & 0xFF) + block;
            EXPECT_TRUE(jpeg.seek(0));
            EXPECT_TRUE(jpeg.write(ExifBlockFiles::afterStart(bytes, hiding)) > 0);
            return file;
        }
        // A real JPEG whose transfer broke off before its frame header: the
        // start of the file is right, the picture is missing.
        const QString file = copyTestData(QStringLiteral("kart_green_400x266.jpg"), QStringLiteral("kart_cut.jpg"));
        QFile jpeg(file);
        EXPECT_TRUE(jpeg.open(QIODevice::ReadWrite));
        const QByteArray bytes = jpeg.readAll();
        int frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        if (frame < 0)
            frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
        EXPECT_GT(frame, 2);
        EXPECT_TRUE(jpeg.resize(frame));
        return file;
    }

    // A drag from a file manager released over the picture area.
    void drop(const QString& file)
    {
        QWidget* target = view();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent release(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
};

// One session meets every damaged file in turn: the first in the empty
// window, the others over the good picture the one before ended with; one
// session instead of one a file keeps the journey short.
TEST_F(DamagedFileJourney, EachGivesAMessageAndTheProgramGoesOn)
{
    ASSERT_TRUE(startProgram());
    const QString good = copyTestData(QStringLiteral("kart_green_400x266.jpg"));
    for (const DamagedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString step = QString::fromLatin1(c.name) + QLatin1Char('-');
        script.clear();
        const QString damaged = makeFile(c.damage);

        ModalShot message;
        message.arm(script, {QStringLiteral("ok_btn")}, [&] { shot(step + QStringLiteral("1-message")); });
        StreamCapture errors(stderr);
        if (c.way == Way::OpenAction) {
            dialogs.files << damaged;
            ASSERT_TRUE(trigger("actOpenFile"));
        } else {
            drop(damaged);
        }
        ASSERT_TRUE(waitUntil([&] {
            return message.done() && script.left() == 0 && !QApplication::activeModalWidget() && !window().isBusy();
        }));
        // The reason, beside the file's name as the engine holds it
        // (relative to the program's folder).
        const QString errorText = errors.text();
        const QRegularExpression reason(QStringLiteral("(^|\n)Can not load image:[^\n]*%1: %2\n")
                                            .arg(QRegularExpression::escape(QFileInfo(damaged).fileName()),
                                                 QRegularExpression::escape(QLatin1String(c.reason))));
        EXPECT_TRUE(reason.match(errorText).hasMatch()) << qPrintable(errorText);
        EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CInformationDlg")});
        EXPECT_EQ(script.messageIds(), QVector<int>{kCannotLoadMessage});
        EXPECT_TRUE(script.seen().value(0).buttonFound);
        // Back to the empty window, not a half-loaded picture nor the one
        // shown before.
        EXPECT_TRUE(window().imageName().isEmpty()) << qPrintable(window().imageName());
        EXPECT_FALSE(window().findChild<QAction*>(QStringLiteral("actSave"))->isEnabled());
        EXPECT_FALSE(window().algorithmWidget()->panelEnabled());
        shot(step + QStringLiteral("2-after-message"));

        // The program goes on: the next picture opens and is shown.
        dialogs.files << good;
        ASSERT_TRUE(trigger("actOpenFile"));
        ASSERT_TRUE(waitForPicture());
        // The name comes with the strip's thumbnail, which may follow the
        // picture.
        EXPECT_TRUE(waitUntil([&] { return window().imageName() == QLatin1String("kart_green_400x266.jpg"); }))
            << qPrintable(window().imageName());
        EXPECT_FALSE(view()->image().isNull());
        EXPECT_EQ(script.messageIds().size(), 1);
        shot(step + QStringLiteral("3-good-picture"));
    }
}

// Files named on the command line open once the window is up, as the
// program's start does. A compositing tool's OpenEXR file whose data window
// reaches above and left of its display window (overscan) is shown at the
// display window's size; a Blender file of two colour layers cannot tell
// which is the picture and gets the message; the program goes on.
TEST_F(DamagedFileJourney, OpenExrFilesNamedAtStart)
{
    using namespace FloatPictureFixtures;
    const auto gradient = [](const std::string& channel, int x, int y) {
        return channel == "R" ? 0.002f * float(x + 40) : channel == "G" ? 0.004f * float(y + 40) : 0.3f;
    };
    ExrLayout overscan;
    overscan.display = box(0, 0, 399, 265);
    overscan.data = box(-24, -16, 423, 281);
    const QString overscanFile = path(QStringLiteral("comp overscan.exr"));
    ASSERT_TRUE(writeExr(overscanFile.toStdString(), overscan, {"R", "G", "B"}, gradient));
    ExrLayout layers;
    layers.display = layers.data = box(0, 0, 399, 265);
    const QString layersFile = path(QStringLiteral("render passes.exr"));
    ASSERT_TRUE(writeExr(layersFile.toStdString(), layers,
                         {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B",
                          "ViewLayer.Diffuse.R", "ViewLayer.Diffuse.G", "ViewLayer.Diffuse.B"},
                         gradient));

    script.clear();
    window().setApplication(qApp);
    window().setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window().show();
    QTimer::singleShot(0, &window(), [&] { window().openExternalFile(overscanFile); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(waitForPicture());
    EXPECT_TRUE(waitUntil([&] { return window().imageName() == QLatin1String("comp overscan.exr"); }))
        << qPrintable(window().imageName());
    EXPECT_EQ(window().renderView()->sourceWidth(), 400);
    EXPECT_EQ(window().renderView()->sourceHeight(), 266);
    EXPECT_TRUE(script.messageIds().isEmpty());
    shot(QStringLiteral("1-overscan-shown"));

    // The second start hands its file over the same way.
    ModalShot message;
    message.arm(script, {QStringLiteral("ok_btn")}, [&] { shot(QStringLiteral("2-layers-message")); });
    window().openExternalFile(layersFile);
    ASSERT_TRUE(waitUntil([&] {
        return message.done() && script.left() == 0 && !QApplication::activeModalWidget() && !window().isBusy();
    }));
    EXPECT_EQ(script.messageIds(), QVector<int>{kCannotLoadMessage});
    EXPECT_TRUE(window().imageName().isEmpty()) << qPrintable(window().imageName());

    dialogs.files << copyTestData(QStringLiteral("kart_green_400x266.jpg"));
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    EXPECT_TRUE(waitUntil([&] { return window().imageName() == QLatin1String("kart_green_400x266.jpg"); }))
        << qPrintable(window().imageName());
    shot(QStringLiteral("3-good-picture"));
}

// A picture named at start whose EXIF block the image library's reader
// cannot read safely (a first directory claiming 65535 entries in a few
// dozen bytes), met where the library's readers meet blocks other than
// before a JPEG file's first scan: between the scans of a progressive JPEG
// file, in the thumbnail of a whole block, in a WebP file's EXIF chunk (the
// file named ".jpg": its content decides), in a camera raw file's JPEG
// preview (read for the thumbnail strip). Each ended the program, which
// reads the picture and its thumbnail; each is now shown without the
// damaged block, a whole block around it turning the picture by its
// orientation. The guards: a whole block in those places turns the picture
// as it always did.
struct ExifDoorCase
{
    const char* name;
    const char* file;
    QByteArray (*bytes)();
    QSize shown; // the picture's size as the window reads it
};

QByteArray dngWithPreview(const QByteArray& preview)
{
    const std::vector<std::uint8_t> bytes
        = RawTestKit::kitDngWithPreview(std::vector<std::uint8_t>(preview.begin(), preview.end()));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

namespace Files = ExifBlockFiles;

const ExifDoorCase kExifDoors[] = {
    {"ProgressiveBlockBetweenScans", "harbour between.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::damagedBlock())); },
     {16, 12}},
    {"ThumbnailCarriesTheBlock", "harbour thumbnail.jpg",
     [] { return Files::jpegWithBlock(Files::blockWithThumbnailBlock(Files::damagedBlock())); }, {12, 16}},
    {"WebpNamedJpg", "harbour webp.jpg", [] { return Files::webpWithExifChunk(Files::damagedBlock()); }, {16, 12}},
    {"RawPreviewCarriesTheBlock", "harbour.dng",
     [] { return dngWithPreview(Files::jpegWithBlock(Files::damagedBlock())); }, {56, 40}},
    {"GuardProgressiveWholeBlockBetweenScans", "harbour whole.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); },
     {12, 16}},
    {"GuardThumbnailWithAWholeBlock", "harbour whole thumbnail.jpg",
     [] { return Files::jpegWithBlock(Files::blockWithThumbnailBlock(Files::wholeBlock())); }, {12, 16}},
};

class ExifBlockNamedAtStart : public AcceptanceTest, public ::testing::WithParamInterface<ExifDoorCase>
{
};

TEST_P(ExifBlockNamedAtStart, IsShownWithoutTheDamagedBlock)
{
    const ExifDoorCase& c = GetParam();
    const QString file = path(QString::fromLatin1(c.file));
    {
        QFile out(file);
        const QByteArray bytes = c.bytes();
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    script.clear();
    window().setApplication(qApp);
    window().setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window().show();
    QTimer::singleShot(0, &window(), [&] { window().openExternalFile(file); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(waitForPicture());
    EXPECT_TRUE(waitUntil([&] { return window().imageName() == QString::fromLatin1(c.file); }))
        << qPrintable(window().imageName());
    EXPECT_EQ(window().renderView()->sourceWidth(), c.shown.width());
    EXPECT_EQ(window().renderView()->sourceHeight(), c.shown.height());
    EXPECT_TRUE(script.messageIds().isEmpty());
    ASSERT_TRUE(waitUntilIdle());
    shot(QStringLiteral("shown"));
}

INSTANTIATE_TEST_SUITE_P(Doors, ExifBlockNamedAtStart, ::testing::ValuesIn(kExifDoors),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
