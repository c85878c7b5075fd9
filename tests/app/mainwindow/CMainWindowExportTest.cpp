// The hand-over of the picture to an external editor over the recording
// client: the editor named in the settings or the desktop's default for
// BMP pictures, a fresh private file in the temporary folder (whose path
// holds blanks and quotes here), the editor started without a shell.
#include "CRenderViewWidget.h"
#include "MainWindowFixture.h"
#include "ModalDialogScript.h"
#include "algorithms/PictureFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <opencv2/core.hpp>

#include <sys/stat.h>

namespace {

// Sets environment variables for the object's life and puts them back.
class EnvironmentGuard
{
public:
    void set(const char* name, const QByteArray& value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }

private:
    void remember(const char* name)
    {
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        m_saved.append({QByteArray(name), qgetenv(name)});
    }
    QVector<QPair<QByteArray, QByteArray>> m_saved;
};

// In a desktop entry's Exec value: quoted with the quoting rules, then the
// string escapes (so a backslash is written twice).
QByteArray execQuoted(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (QStringLiteral("\"`$\\").contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return "\"" + quoted.toUtf8() + "\"";
}

class ExportTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A temporary folder whose path a shell would split and unquote.
        weird = root.filePath(QStringLiteral("tmp with 'single' and \"double\" quotes $HOME"));
        ASSERT_TRUE(QDir().mkpath(weird));
        env.set("TMPDIR", QFile::encodeName(weird));
        ASSERT_EQ(QDir::tempPath(), weird);
        // No association file or entry of the machine is found.
        env.set("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("cfg"))));
        env.set("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("data"))));
        env.set("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("home-data"))));
        env.unset("XDG_CURRENT_DESKTOP");

        // The stub editor writes its argument count and arguments, one a line.
        stub = QDir(weird).filePath(QStringLiteral("stub editor.sh"));
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "out=\"$(dirname \"$0\")/args.txt\"\n"
                     "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                     "mv \"$out.part\" \"$out\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        makeWindow();
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->unlockControls();
    }

    QString argsFile() const { return QDir(weird).filePath(QStringLiteral("args.txt")); }
    QStringList editorFiles() const
    {
        return QDir(weird).entryList({QStringLiteral("vovevizavi*")}, QDir::Files | QDir::Hidden);
    }
    void writeDesktopDefault()
    {
        QDir().mkpath(root.filePath(QStringLiteral("cfg")));
        QFile list(root.filePath(QStringLiteral("cfg/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\nimage/png=other.desktop\nimage/bmp=stub-edit.desktop;\n");
        list.close();
        QDir().mkpath(root.filePath(QStringLiteral("data/applications")));
        QFile entry(root.filePath(QStringLiteral("data/applications/stub-edit.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Stub\nExec=" + execQuoted(stub) + " %f %i\n");
    }
    // Starts the export and answers its save; the path the client was given.
    QString exportAndAnswer(bool ok)
    {
        window->onExportTophotoshop();
        const RecordedCall call = client.last(QStringLiteral("saveImage"));
        EXPECT_EQ(call.arg(6).toInt(), CMainWindow::EditorSaveCmdId);
        EXPECT_TRUE(window->isBusy());
        script.answer({QStringLiteral("ok_btn")});
        emit client.saveOK(CMainWindow::EditorSaveCmdId, ok);
        return call.arg(0).toString();
    }
    QStringList editorArguments()
    {
        if (!QTest::qWaitFor([&] { return QFile::exists(argsFile()); }, 20000))
            return {QStringLiteral("editor never ran")};
        QFile file(argsFile());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir root;
    QString weird;
    QString stub;
    EnvironmentGuard env;
    ModalDialogScript script;
};

TEST_F(ExportTest, TheConfiguredEditorGetsAFreshPrivateFileAsItsOneArgument)
{
    store(QLatin1String(CMainWindow::editorSettingKey), stub);
    window->setModified(true);
    const QString file = exportAndAnswer(true);

    EXPECT_EQ(QFileInfo(file).path(), weird);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vovevizavi_\\w{6}\\.bmp$")).match(QFileInfo(file).fileName()).hasMatch())
        << file.toStdString();
    EXPECT_EQ(window->editorFile(), file);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // The answer ends the busy state without a message; the picture keeps
    // its unsaved mark (the editor's copy is not a save).
    EXPECT_TRUE(script.seen().isEmpty());
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(window->renderView()->isSaveAnimating());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(editorArguments(), (QStringList{QStringLiteral("1"), file}));

    // A second export gets another file; the first stays for the editor.
    QFile::remove(argsFile());
    const QString second = exportAndAnswer(true);
    EXPECT_NE(second, file);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(editorArguments(), (QStringList{QStringLiteral("1"), second}));
}

// The save worker writes the editor's picture as it writes any picture, asking
// for no permissions: from the moment it is written, before its answer
// comes, it is the user's alone.
TEST_F(ExportTest, TheEditorsPictureIsPrivateFromItsWrite)
{
    store(QLatin1String(CMainWindow::editorSettingKey), stub);
    window->onExportTophotoshop();
    const RecordedCall call = client.last(QStringLiteral("saveImage"));
    ASSERT_EQ(call.arg(6).toInt(), CMainWindow::EditorSaveCmdId);
    const QString file = call.arg(0).toString();

    Vesk::PictureFileRequest request;
    request.path = file;
    request.format = Vesk::pictureFormatForPath(file, Qt::CaseSensitive);
    ASSERT_TRUE(Vesk::writePictureFile(cv::Mat(4, 6, CV_8UC3, cv::Scalar(40, 90, 200)), request).written());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    script.answer({QStringLiteral("ok_btn")});
    emit client.saveOK(CMainWindow::EditorSaveCmdId, true);
    EXPECT_EQ(editorArguments(), (QStringList{QStringLiteral("1"), file}));
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(ExportTest, TheDesktopDefaultForBmpIsStartedWithoutAShell)
{
    writeDesktopDefault();
    const QString file = exportAndAnswer(true);
    EXPECT_TRUE(script.seen().isEmpty());
    // %f is the file, %i is dropped.
    EXPECT_EQ(editorArguments(), (QStringList{QStringLiteral("1"), file}));
}

TEST_F(ExportTest, WithoutAnyEditorMessage3AndNoFileIsLeft)
{
    script.answer({QStringLiteral("ok_btn")});
    window->onExportTophotoshop();
    EXPECT_EQ(script.messageIds(), QVector<int>{3});
    EXPECT_EQ(client.count(QStringLiteral("saveImage")), 0);
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(editorFiles().isEmpty()) << editorFiles().join(' ').toStdString();
}

TEST_F(ExportTest, AFailedWriteShowsMessage2AndStartsNoEditor)
{
    store(QLatin1String(CMainWindow::editorSettingKey), stub);
    const QString file = exportAndAnswer(false);
    EXPECT_EQ(script.messageIds(), QVector<int>{2});
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(QFile::exists(file));
    // The editor's answer to a save that never came is not waited for: a
    // late answer changes nothing.
    script.clear();
    emit client.saveOK(CMainWindow::EditorSaveCmdId, true);
    EXPECT_TRUE(script.seen().isEmpty());
    EXPECT_FALSE(QFile::exists(argsFile()));
}

} // namespace
