// The built program itself, as a user starts it: `HDR Brivane PICTURE` on a
// real X server. It must show its main window with the picture, hand a file
// named by a second start over to the running one (the second start ends
// with 1), and end through its own close path with 0, leaving nothing of its
// own running.
//
// A picture the program refuses at start gets its message box, and the
// reason why is on the program's own standard error, where a user who
// started it from a terminal or a launcher's log finds it.
//
// Runs under its own Xvfb (run-under-xvfb.sh); the program gets a home,
// settings, runtime and temporary folder of its own, so nothing of the
// machine's user is read or written.

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "FloatPictureFixtures.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(BRIVANE_BIN_DIR "/HDR Brivane");

// Four flat quarters of strong colours: easy to find again on the screen
// whatever the view's scale and the tone curve do to them.
QImage quarters(QColor a, QColor b, QColor c, QColor d)
{
    QImage picture(1200, 800, QImage::Format_RGB32);
    const QColor colours[4] = {a, b, c, d};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, colours[(y >= 400) * 2 + (x >= 600)].rgb());
    return picture;
}

// How many pixels of the shot lie near the colour (each channel within 48).
int pixelsNear(const QImage& shot, QColor colour)
{
    int count = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            count += std::abs(qRed(p) - colour.red()) < 48 && std::abs(qGreen(p) - colour.green()) < 48
                && std::abs(qBlue(p) - colour.blue()) < 48;
        }
    return count;
}

bool waitFor(int ms, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(200);
    }
    return true;
}

// The process ids whose parent is `parent`, read from /proc.
std::set<qint64> childrenOf(qint64 parent)
{
    std::set<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read past
        // its closing bracket.
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            children.insert(pid);
    }
    return children;
}

// "pid name state" of each child of `parent`, one per line: a start-up that
// never shows its window often waits on a child that never ends.
std::string describeChildren(qint64 parent)
{
    std::string text;
    for (qint64 child : childrenOf(parent)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (stat.open(QIODevice::ReadOnly))
            text += stat.readAll().left(80).toStdString() + "\n";
    }
    return text.empty() ? "no child processes\n" : text;
}

bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

class ProgramSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << qPrintable(kProgram);
        ASSERT_TRUE(x.connected()) << "no X server";
        ASSERT_TRUE(home.isValid());
        const QString root = home.path();
        for (const char* folder : {"config", "data", "cache", "runtime", "tmp", "pictures"})
            ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root);
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_DATA_HOME", root + "/data");
        environment.insert("XDG_CACHE_HOME", root + "/cache");
        environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
        environment.insert("TMPDIR", root + "/tmp");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "C.UTF-8");
        // No session bus, as on a machine without one: the address fails at
        // once, where none at all would make D-Bus fork a launcher.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-session-bus");
    }

    QString picture(const QString& name, const QImage& image)
    {
        const QString path = home.path() + "/pictures/" + name;
        EXPECT_TRUE(image.save(path, "JPEG", 95));
        return path;
    }

    void start(QProcess& process, const QString& file)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(kProgram, {file});
        ASSERT_TRUE(process.waitForStarted(30000)) << qPrintable(process.errorString());
    }

    QImage shot(unsigned long window)
    {
        return QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage().convertToFormat(
            QImage::Format_RGB32);
    }

    // Every quarter's colour covers a good part of the shot.
    bool showsQuarters(const QImage& image, const std::vector<QColor>& colours)
    {
        if (image.isNull())
            return false;
        const int enough = image.width() * image.height() / 4 / 4 / 20; // a twentieth of a fair share
        for (const QColor& colour : colours)
            if (pixelsNear(image, colour) < enough)
                return false;
        return true;
    }

    // The picture alone, the work done: within the picture's own rectangle
    // (where its colours lie) nothing dark, such as the busy notice, is left.
    bool showsPictureAlone(const QImage& image, const std::vector<QColor>& colours)
    {
        if (!showsQuarters(image, colours))
            return false;
        // Rows and columns mostly of the picture's colours span its
        // rectangle; a few look-alike pixels of the window do not count.
        std::vector<int> rows(image.height()), columns(image.width());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                for (const QColor& colour : colours) {
                    const QRgb p = image.pixel(x, y);
                    if (std::abs(qRed(p) - colour.red()) < 48 && std::abs(qGreen(p) - colour.green()) < 48
                        && std::abs(qBlue(p) - colour.blue()) < 48) {
                        ++rows[y];
                        ++columns[x];
                        break;
                    }
                }
        auto span = [](const std::vector<int>& counts, int& first, int& last) {
            first = last = -1;
            for (int i = 0; i < int(counts.size()); ++i)
                if (counts[i] > 100) {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            return first >= 0;
        };
        int top, bottom, left, right;
        if (!span(rows, top, bottom) || !span(columns, left, right))
            return false;
        QRect area(QPoint(left, top), QPoint(right, bottom));
        area.adjust(2, 2, -2, -2);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80)
                    return false;
            }
        return true;
    }

    static void expectNoSanitizerReport(const QByteArray& errors)
    {
        for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
            EXPECT_FALSE(errors.contains(mark)) << mark << "\n" << errors.toStdString();
    }

    XSession x;
    QTemporaryDir home;
    QProcessEnvironment environment;
};

TEST_F(ProgramSmoke, ShowsThePictureTakesAHandOverAndClosesCleanly)
{
    // No colour close to the window's own blue of headers and buttons.
    const std::vector<QColor> first {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 40, 190),
                                     QColor(230, 220, 40)};
    const std::vector<QColor> second {QColor(30, 210, 220), QColor(210, 40, 200), QColor(240, 240, 240),
                                      QColor(240, 130, 20)};
    const QString firstFile = picture("first.jpg", quarters(first[0], first[1], first[2], first[3]));
    const QString secondFile = picture("second file.jpg", quarters(second[0], second[1], second[2], second[3]));

    QProcess program;
    start(program, firstFile);
    unsigned long window = 0;
    // An ASan build on a busy machine can take over a minute to get here.
    ASSERT_TRUE(waitFor(240000, [&] { return (window = x.mainWindowOf(program.processId())) != 0; }))
        << "no main window\n" << describeChildren(program.processId())
        << program.readAllStandardError().toStdString();
    QImage screen;
    EXPECT_TRUE(waitFor(120000, [&] { return showsPictureAlone(screen = shot(window), first); }))
        << "the picture was not shown";
    screen.save("smoke_main_window.png");
    EXPECT_GE(screen.width(), 1000) << "shown maximised on a 1920x1080 screen";

    // A second start hands its file to the running program and ends with 1.
    QProcess second_start;
    start(second_start, secondFile);
    ASSERT_TRUE(second_start.waitForFinished(60000));
    EXPECT_EQ(second_start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_start.exitCode(), 1);
    expectNoSanitizerReport(second_start.readAllStandardError());
    EXPECT_TRUE(waitFor(120000, [&] { return showsPictureAlone(screen = shot(window), second); }))
        << "the handed-over picture was not shown";
    screen.save("smoke_handed_over.png");

    // The close button's request ends the program through its own path.
    const std::set<qint64> children = childrenOf(program.processId());
    x.askToClose(window);
    ASSERT_TRUE(program.waitForFinished(120000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    expectNoSanitizerReport(program.readAllStandardError());
    for (qint64 child : children)
        EXPECT_TRUE(waitFor(10000, [&] { return !running(child); })) << "process " << child << " left running";
}

// A render's OpenEXR file of two colour layers, neither of them the picture,
// named at start: the program shows its message box ("Image cannot be
// loaded!", which names no reason) and writes the reader's reason to its
// standard error before it; it ends cleanly after the box and the window are
// closed.
TEST_F(ProgramSmoke, ARefusedPicturesReasonIsOnStandardError)
{
    using namespace FloatPictureFixtures;
    ExrLayout layers;
    layers.display = layers.data = box(0, 0, 399, 265);
    const QString file = home.path() + "/pictures/render passes.exr";
    ASSERT_TRUE(writeExr(file.toStdString(), layers,
                         {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B",
                          "ViewLayer.Diffuse.R", "ViewLayer.Diffuse.G", "ViewLayer.Diffuse.B"},
                         [](const std::string&, int x, int y) { return 0.002f * float(x + y); }));

    QProcess program;
    start(program, file);
    // The message box comes after the reason was written: once it is up,
    // standard error (unbuffered) holds the reason.
    std::vector<unsigned long> windows;
    ASSERT_TRUE(waitFor(240000, [&] { return (windows = x.windowsOf(program.processId())).size() >= 2; }))
        << "no message box\n" << describeChildren(program.processId())
        << program.readAllStandardError().toStdString();
    QByteArray errors = program.readAllStandardError();
    const QRegularExpression reason(QStringLiteral(
        "(^|\n)Can not load image:[^\n]*render passes\\.exr: 2 layers hold R, G and B channels "
        "\\(ViewLayer\\.Combined, ViewLayer\\.Diffuse\\) and the file has no R, G and B of its own, so "
        "which layer is the picture is not known\n"));
    EXPECT_TRUE(reason.match(QString::fromUtf8(errors)).hasMatch()) << errors.toStdString();

    // The box's close request ends it as its button would; then the window.
    x.askToClose(windows.back());
    ASSERT_TRUE(waitFor(60000, [&] { return x.windowsOf(program.processId()).size() == 1; }))
        << "the message box stayed";
    x.askToClose(windows.front());
    ASSERT_TRUE(program.waitForFinished(120000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    errors += program.readAllStandardError();
    expectNoSanitizerReport(errors);
}

} // namespace
