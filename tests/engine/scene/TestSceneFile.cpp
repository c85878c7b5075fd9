/*
 * Checks how project files are written, read back and refused, and how the object manager keeps
 * its load state, options, layers, recent files and plug-in serializers. The fixture joins a real
 * engine root and object manager to a host that records progress, dialogs and file requests and
 * gives preset answers. Tests build a scene in memory or load a file, then compare the result
 * code, the objects, the log and the host's records. Loading returns 1 for success and zero or
 * less otherwise, and a load adds to the scene already there, so loops over several files end the
 * scene between them.
 */
#include "CaseName.h"
#include "HostileXml.h"
#include "SceneTestSupport.h"
#include "SpecialFiles.h"

#include "core/CBaseObject.h"
#include "core/CCustomPropertySet.h"
#include "scene/CBase.h"
#include "scene/CBaseSerializer.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"
#include "scene/CViewport.h"
#include "scene/IPlugin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

using namespace Vesk;

namespace {

QString dataPath(const QString& name)
{
    // The macro and the folder are joined as adjacent literals, so BRIVANE_TEST_DATA_DIR has to be
    // a string literal itself.
    return QStringLiteral(BRIVANE_TEST_DATA_DIR "/projects/") + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file. Where that
    // difference matters, as with the reference file, the caller checks for emptiness itself.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what the engine tells its host while scenes are opened and saved.
class SceneHost : public CShellSystem {
public:
    using CShellSystem::CShellSystem;

    QStringList progress; // updateLoadProgress
    QStringList dialog;   // the progress dialog
    QStringList files;    // directory and file requests
    QString openAnswer;
    QString saveAnswer;
    QString projectsDirectory = QStringLiteral("./");
    // DR_NO answers the "Save current project?" question by dropping the changes, so a test that
    // does not set an answer can end a modified scene without writing a file.
    EDialogResult messageAnswer = DR_NO;
    QStringList questions;

    void updateLoadProgress(float percent, QString text) override
    {
        progress << QString::number(percent) + " " + text;
    }
    bool displayProgressDialog(const QString& label, const QString& cancel, int minimum, int maximum) override
    {
        // The label and the cancel text are filled in by one arg() call, so a percent sign in the
        // label is not taken for a place marker. A project load gives "open 加载工程文件 取消 0 100".
        dialog << QString("open %1 %2 %3 %4").arg(label, cancel).arg(minimum).arg(maximum);
        return true;
    }
    bool setProgressDialogValue(int value) override
    {
        dialog << QString::number(value);
        return true;
    }
    bool closeProgressDialog() override
    {
        dialog << "close";
        return true;
    }
    QString displayOpenDialog(QString, QVector<QString> filters) override
    {
        // The filters go on record joined by "|". Since filters is a QVector, it passes through a
        // list to be joined.
        files << "open " + QStringList(filters.toList()).join("|");
        return openAnswer;
    }
    QString displaySaveDialog(QString title, QVector<QString> filters) override
    {
        files << title + " " + QStringList(filters.toList()).join("|");
        return saveAnswer;
    }
    EDialogResult displayMessageDialog(QString text, EDialogType) override
    {
        questions << text;
        return messageAnswer;
    }
    QString getProjectsDirectory() override { return projectsDirectory; }
    // Directory, copy and delete requests are noted and reported as done, but the disk is not
    // touched. A test whose save needs a new folder has to create that folder itself.
    bool makeDirectory(QString path) override
    {
        files << "mkdir " + path;
        return true;
    }
    bool copyFilesEx(QString from, QString to) override
    {
        files << "copy " + from + " " + to;
        return true;
    }
    void delFile(const QString& path) override { files << "del " + path; }
};

// A real engine root and object manager with the recording host.
class SceneFile : public ::testing::Test {
protected:
    // The manager gets the host by plain pointer, and it must have it before a test loads or
    // saves, because progress, dialogs and questions all go through it. The log listener is
    // attached early, so messages from the creation of the manager are recorded too.
    void SetUp() override
    {
        base = std::make_unique<CBase>(dir.filePath("scene.cfg"), QMap<QString, QString>());
        base->getLog()->addListener(&log);
        host = std::make_unique<SceneHost>(base.get());
        manager = std::make_unique<CObjectManager>(base.get());
        manager->setShellSystem(host.get());
    }
    // The manager goes first, while the host and the engine root it was given still exist. The
    // listener is then removed while the log is still there; the root itself is destroyed later
    // with the fixture's members, after the host.
    void TearDown() override
    {
        manager.reset();
        base->getLog()->removeListener(&log);
    }

    // Creates an object with its name and id among the initial values. The map is taken by value,
    // so the caller's copy stays as it was, and a "name" or "object_id" the caller had put in is
    // replaced.
    CBaseObject* make(const QString& type, const QString& name, unsigned int id, CBaseObject* parent = nullptr,
                      PropertyValueMap values = PropertyValueMap())
    {
        values.insert("name", SPropertyValue(PT_STRING, CAny(name)));
        values.insert("object_id", SPropertyValue(PT_UNSIGNED_INT, CAny(id)));
        return manager->createObject(parent, type, values, false, false);
    }

    // A scene with a bit of everything the file holds: resource and object
    // directories, layers, parameters, nested objects of two types, names
    // that need escaping and a custom vector with its own field names and
    // options.
    void buildRichScene()
    {
        SProjectOptions& options = *manager->getProjectOptions();
        // Clearing comes before the changes, as it resets the layer names, visibility and count.
        // The reference taken above stays good, because the options are reset in place.
        manager->clearProjectOptions();
        options.resourceDirectories = {"FS:C:/data", "ZP:packs/base.zip"};
        options.objectDirectories.insert("ImageEntity", "images & more");
        options.layerNames[2] = "Pipeline \"main\"";
        options.layerVisible[2] = false;
        options.layerCount = 3;
        options.parameters.insert("gamma", SPropertyValue(PT_REAL, CAny(2.2f)));
        // The last part, 0.000001, is there to be written in exponent form, as "1e-06", next to
        // parts that are written plainly.
        options.parameters.insert("tone", SPropertyValue(PT_VECTOR3, CAny(QVector3D(1.0f, 2.5f, 0.000001f))));

        PropertyValueMap viewport;
        viewport.insert("colour", SPropertyValue(PT_COLOR, CAny(QColor(0, 0, 0, 255))));
        // The viewport takes the fixed id that the manager reserves for it, while the other
        // objects use small ids of their own, 7 to 10, which can be checked after loading.
        make("Viewport", "Viewport", CObjectManager::DefaultViewportId, nullptr, viewport);
        CBaseObject* pipeline = make("Node", "Pipeline", 7);
        PropertyValueMap sourceValues;
        sourceValues.insert("width", SPropertyValue(PT_INT, CAny(3000)));
        sourceValues.insert("float_format", SPropertyValue(PT_BOOL, CAny(true)));
        // The name holds an ampersand, quotes and angle brackets, which would break the attribute
        // it is stored in if they were written as they are.
        CBaseObject* source = make("ImageEntity", "Source & \"raw\" <1>", 8, pipeline, sourceValues);
        // XML turns a plain tab inside an attribute into a space when it is read, so this name
        // comes back unchanged only if the tab was written as a character reference.
        make("Node", "Stage\tTwo", 9);
        make("ImageEntity", "Result", 10);

        CCustomPropertySet* custom = source->getCustomProperties();
        // 1234567 needs seven digits. Cut to six it would read back as 1234570, so this value
        // catches a writer that rounds floats.
        CPropertyDef* white = custom->addProperty("white", SPropertyValue(PT_VECTOR2, CAny(QVector2D(0.25f, 1234567.0f))));
        // A vector of two parts uses the first two field names; the other two are left empty.
        white->setFieldNames("U", "V", "", "");
        white->setOptions(new QVector<SPropertyOption>{
            SPropertyOption("low", CAny(QVector2D(0, 0))), SPropertyOption("high", CAny(QVector2D(1, 0.1f)))});
        custom->addProperty("note", SPropertyValue(PT_STRING, CAny(QString("line one\nline two"))));

        // Directory and name together give the target of saveScene(false), here rich.vesk in the
        // test's folder, without asking the host for a path.
        options.projectDirectory = dir.path();
        options.projectName = "rich";
    }

    QTemporaryDir dir;
    LogRecorder log;
    std::unique_ptr<CBase> base;
    std::unique_ptr<SceneHost> host;
    std::unique_ptr<CObjectManager> manager;
};

// A second engine instance that reads what the first one wrote.
struct Reader {
    explicit Reader(const QString& folder)
    {
        base = std::make_unique<CBase>(folder + "/reader.cfg", QMap<QString, QString>());
        host = std::make_unique<SceneHost>(base.get());
        manager = std::make_unique<CObjectManager>(base.get());
        manager->setShellSystem(host.get());
    }
    // The manager is destroyed before the host it points to.
    ~Reader() { manager.reset(); }
    std::unique_ptr<CBase> base;
    std::unique_ptr<SceneHost> host;
    std::unique_ptr<CObjectManager> manager;
};

} // namespace

TEST(ProjectFileText, ValuesReadBackAsWritten)
{
    struct Case {
        const char* name;
        SPropertyValue value;
        const char* text;
    };
    // The matrix starts as the identity, so four writes make a quarter turn and the last diagonal
    // element stays 1. Written row by row that is "0,-1,0,1,0,0,0,0,1".
    QMatrix3x3 rotation;
    rotation(0, 1) = -1.0f;
    rotation(1, 0) = 1.0f;
    rotation(1, 1) = 0.0f;
    rotation(0, 0) = 0.0f;
    QMatrix4x4 shift;
    // A translation sits in the last column, so in a text written by rows its parts are the 4th,
    // 8th and 12th numbers: 1.5, -2 and 0.25. A writer that went by columns would put them at the
    // end.
    shift.translate(1.5f, -2.0f, 0.25f);
    // Floats are written with as many digits as they need to come back the same: 0.1 stays "0.1",
    // while 1234567 and 16777216 get seven and eight digits. An invalid colour is written as an
    // empty text, which must still come back with the colour type.
    const Case cases[] = {
        {"short", {PT_SHORT, CAny(short(-12))}, "-12"},
        {"unsigned short", {PT_UNSIGNED_SHORT, CAny((unsigned short)65535)}, "65535"},
        {"int", {PT_INT, CAny(-7)}, "-7"},
        {"unsigned int", {PT_UNSIGNED_INT, CAny(2222222222u)}, "2222222222"},
        {"long", {PT_LONG, CAny(-5L)}, "-5"},
        {"unsigned long", {PT_UNSIGNED_LONG, CAny(4000000000UL)}, "4000000000"},
        {"float in six digits", {PT_REAL, CAny(0.1f)}, "0.1"},
        {"float needing seven digits", {PT_REAL, CAny(1234567.0f)}, "1234567"},
        {"float in exponent form", {PT_REAL, CAny(1e-6f)}, "1e-06"},
        {"large float", {PT_REAL, CAny(3.0e20f)}, "3e+20"},
        {"text", {PT_STRING, CAny(QString("a, b; c"))}, "a, b; c"},
        {"vector 2", {PT_VECTOR2, CAny(QVector2D(-0.5f, 16777216.0f))}, "-0.5,16777216"},
        {"vector 3", {PT_VECTOR3, CAny(QVector3D(1.0f, 2.5f, 0.000001f))}, "1,2.5,1e-06"},
        {"vector 4", {PT_VECTOR4, CAny(QVector4D(1, 2, 3, 4))}, "1,2,3,4"},
        {"colour", {PT_COLOR, CAny(QColor(10, 20, 30, 40))}, "10,20,30,40"},
        {"invalid colour", {PT_COLOR, CAny(QColor())}, ""},
        {"true", {PT_BOOL, CAny(true)}, "1"},
        {"false", {PT_BOOL, CAny(false)}, "0"},
        {"quaternion", {PT_QUATERNION, CAny(QQuaternion(0.5f, 0.5f, -0.5f, 0.5f))}, "0.5,0.5,-0.5,0.5"},
        {"matrix 3", {PT_MATRIX3, CAny(rotation)}, "0,-1,0,1,0,0,0,0,1"},
        {"matrix 4", {PT_MATRIX4, CAny(shift)}, "1,0,0,1.5,0,1,0,-2,0,0,1,0.25,0,0,0,1"},
        {"point", {PT_POINTF, CAny(QPointF(3.25, -8))}, "3.25,-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = CObjectManager::getValueString(c.value);
        EXPECT_EQ(text, c.text);
        const SPropertyValue back = CObjectManager::makeValueFromString(text, c.value.type);
        EXPECT_EQ(back.type, c.value.type);
        EXPECT_EQ(CObjectManager::getValueString(back), text);
    }
    // The read-back values themselves, where the text could hide a difference.
    EXPECT_EQ(any_cast<float>(CObjectManager::makeValueFromString("1234567", PT_REAL).value), 1234567.0f);
    EXPECT_EQ(any_cast<QMatrix4x4>(CObjectManager::makeValueFromString(
                  CObjectManager::getValueString({PT_MATRIX4, CAny(shift)}), PT_MATRIX4).value), shift);
    // A colour's text has its alpha last: 10, 20, 30 are red, green and blue, and 40 is the alpha.
    EXPECT_EQ(any_cast<QColor>(CObjectManager::makeValueFromString("10,20,30,40", PT_COLOR).value),
              QColor(10, 20, 30, 40));
}

TEST(ProjectFileText, ShortOrForeignTextsReadAsTheFileFormatSays)
{
    struct Case {
        const char* name;
        const char* text;
        EPropertyType type;
        const char* readsAs; // the value's own text form
    };
    // A number that does not parse or does not fit reads as zero: 70000 is above the 32767 a short
    // can hold. A bool is read as a number, so "7" is true and the word "true" is not. Missing
    // vector parts become 0, but a quaternion with missing parts falls back to the identity as a
    // whole. A colour part above 255 makes the colour invalid, and a missing alpha means 255.
    const Case cases[] = {
        {"not a number", "twelve", PT_INT, "0"},
        {"out of short range", "70000", PT_SHORT, "0"},
        {"bool from any non-zero", "7", PT_BOOL, "1"},
        {"bool from a word", "true", PT_BOOL, "0"},
        {"vector with missing parts", "1,2", PT_VECTOR3, "1,2,0"},
        {"point with one part", "4", PT_POINTF, "4,0"},
        {"empty colour", "", PT_COLOR, ""},
        {"colour out of range", "300,2,3", PT_COLOR, ""},
        {"colour without alpha", "1,2,3", PT_COLOR, "1,2,3,255"},
        {"empty quaternion", "", PT_QUATERNION, "1,0,0,0"},
        {"short quaternion", "1,2,3", PT_QUATERNION, "1,0,0,0"},
        {"empty matrix", "", PT_MATRIX3, "1,0,0,0,1,0,0,0,1"},
        // A file written with six digits reads as before and writes the same.
        {"float from the six-digit form", "1.23457e+06", PT_REAL, "1.23457e+06"},
    };
    // The value is turned back into text, so one table of strings can hold the expected results
    // for types that have nothing else in common.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CObjectManager::getValueString(CObjectManager::makeValueFromString(c.text, c.type)), c.readsAs);
    }
    // PT_COUNT is not the type of a value. It must give an empty value, and writing that value
    // must give an empty text instead of throwing.
    const SPropertyValue foreign = CObjectManager::makeValueFromString("5", PT_COUNT);
    EXPECT_TRUE(foreign.value.isEmpty());
    EXPECT_EQ(CObjectManager::getValueString(foreign), "");
}

TEST(ProjectFileText, UserDataBlock)
{
    EXPECT_EQ(CObjectManager::getUserDataSaveString(nullptr, 2), "");
    CCustomPropertySet set(nullptr);
    // A set without properties writes nothing at all, just like a null set, so no empty UserData
    // element gets into the file.
    EXPECT_EQ(CObjectManager::getUserDataSaveString(&set, 2), "");
    set.addProperty("speed", SPropertyValue(PT_REAL, CAny(0.5f)));
    set.addProperty("label", SPropertyValue(PT_STRING, CAny(QString("a<b"))));
    // The second argument is the indent in spaces: the block starts at 2 and its properties at 4.
    // The type is stored as the number of the enumerator, 6 for PT_REAL and 7 for PT_STRING, so
    // renumbering the property types would change the meaning of existing files.
    EXPECT_EQ(CObjectManager::getUserDataSaveString(&set, 2),
              "  <UserData>\n"
              "    <Property type=\"6\" name=\"speed\" data=\"0.5\"></Property>\n"
              "    <Property type=\"7\" name=\"label\" data=\"a&lt;b\"></Property>\n"
              "  </UserData>\n");
}

TEST(ProjectFileText, ResultTexts)
{
    EXPECT_EQ(CBaseSerializer::getErrorString(1), "Success");
    EXPECT_EQ(CBaseSerializer::getErrorString(0), "Operation Cancelled");
    EXPECT_EQ(CBaseSerializer::getErrorString(-2), "File I/O Error");
    EXPECT_EQ(CBaseSerializer::getErrorString(-4), "OGRE Related Error");
    EXPECT_EQ(CBaseSerializer::getErrorString(-5), "This File Version is not Supported");
    // A number without a text of its own gives "Success", whether it is positive like 3 or
    // negative like -6. Whether an operation worked has to be told from the number and not from
    // this text.
    EXPECT_EQ(CBaseSerializer::getErrorString(3), "Success");
    EXPECT_EQ(CBaseSerializer::getErrorString(-6), "Success");
}

TEST_F(SceneFile, WritesTheGoldenFileByteForByte)
{
    buildRichScene();
    ASSERT_TRUE(manager->saveScene(false));
    // A successful save clears the modified mark.
    EXPECT_FALSE(manager->isSceneModified());
    const QByteArray written = readAll(dir.filePath("rich.vesk"));
    const QByteArray golden = readAll(dataPath("golden.vesk"));
    // A reference file that cannot be read comes back as an empty array, and this check names that
    // cause before the comparison fails for it.
    EXPECT_FALSE(golden.isEmpty()) << "the reference file is missing";
    // The arrays are not handed to an equality check, which would print both files in full. The
    // written file is copied to the system's temporary folder, because the test's own folder is
    // removed with the fixture.
    if (written != golden) {
        const QString actual = QDir::temp().filePath("golden.actual.vesk");
        QFile out(actual);
        if (out.open(QIODevice::WriteOnly))
            out.write(written);
        FAIL() << "the written file differs from the reference; it is kept in " << qPrintable(actual);
    }
}

TEST_F(SceneFile, ReadsBackEverythingItWrote)
{
    buildRichScene();
    ASSERT_TRUE(manager->saveScene(false));
    // Kept in memory for the comparison with the second save at the end of the test.
    const QByteArray first = readAll(dir.filePath("rich.vesk"));

    Reader reader(dir.path());
    CObjectManager& m = *reader.manager;
    ASSERT_EQ(m.loadScene(dir.filePath("rich.vesk"), false), 1);
    EXPECT_TRUE(m.isSceneLoaded());
    EXPECT_FALSE(m.isSceneModified());

    const SProjectOptions& options = *m.getProjectOptions();
    EXPECT_EQ(options.projectName, "rich");
    // The directory and the name are not read from the file's content alone: after loading, the
    // project directory is the absolute path of the folder the file was opened from.
    EXPECT_EQ(options.projectDirectory, QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(options.resourceDirectories, QVector<QString>({"FS:C:/data", "ZP:packs/base.zip"}));
    EXPECT_EQ(options.objectDirectories.value("ImageEntity"), "images & more");
    EXPECT_EQ(options.layerNames[2], "Pipeline \"main\"");
    EXPECT_FALSE(options.layerVisible[2]);
    EXPECT_TRUE(options.layerVisible[3]);
    EXPECT_EQ(options.layerCount, 3);
    EXPECT_EQ(any_cast<float>(options.parameters.value("gamma").value), 2.2f);
    // Assembled without a load, the scene had no bound count and wrote none.
    EXPECT_FALSE(first.contains("object_count"));
    EXPECT_EQ(m.getObjectCount(), 0);
    EXPECT_EQ(m.getLayerNames()->at(2).text, "Pipeline \"main\"");

    auto* source = dynamic_cast<CImageEntity*>(m.findObject("Source & \"raw\" <1>", 14));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getObjectID(), 8u);
    // The source was nested in "Pipeline" when it was built, so this checks that the nesting in
    // the file becomes a parent link again.
    EXPECT_EQ(source->getParent(), m.findObject("Pipeline", 0));
    EXPECT_EQ(source->getWidth(), 3000);
    EXPECT_TRUE(any_cast<bool>(source->getProperty("float_format")->getAnyValue()));
    EXPECT_NE(m.findObject("Stage\tTwo", 13), nullptr);

    CCustomPropertySet* custom = source->getCustomProperties();
    IPropertyBase* white = custom->getProperty("white");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(any_cast<QVector2D>(white->getAnyValue()), QVector2D(0.25f, 1234567.0f));
    EXPECT_EQ(white->getDefinition()->getFieldName(0), "U");
    EXPECT_EQ(white->getDefinition()->getFieldName(1), "V");
    // Asserted because the next line dereferences the pointer, and a property without choices may
    // have none.
    ASSERT_NE(white->getDefinition()->getOptions(), nullptr);
    const QVector<SPropertyOption>& choices = *white->getDefinition()->getOptions();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[1].text, "high");
    EXPECT_EQ(any_cast<QVector2D>(choices[1].value), QVector2D(1, 0.1f));
    EXPECT_EQ(any_cast<QString>(custom->getProperty("note")->getAnyValue()), "line one\nline two");

    // Saved again, the scene gives the same bytes, and now the count of the
    // registered names too: loading bound it.
    m.getProjectOptions()->projectDirectory = dir.filePath("again");
    // Saving does not create the project directory and fails if it is missing, so the folder is
    // made first. A new directory also keeps the first file from being overwritten.
    ASSERT_TRUE(QDir(dir.path()).mkdir("again"));
    ASSERT_TRUE(m.saveScene(false));
    QByteArray second = readAll(dir.filePath("again/rich.vesk"));
    // The value is 5 because buildRichScene() registers five names: the viewport, "Pipeline", the
    // source, the second stage and "Result". With this one line taken out, the second file has to
    // match the first byte for byte.
    const QByteArray countLine = "    <Parameter name=\"object_count\" type=\"2\" value=\"5\"></Parameter>\n";
    EXPECT_TRUE(second.contains(countLine));
    second.replace(countLine, "");
    if (second != first) {
        QFile a(QDir::temp().filePath("first.vesk")), b(QDir::temp().filePath("second.vesk"));
        if (a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly)) {
            a.write(first);
            b.write(second);
        }
        ADD_FAILURE() << "saved again, the file differs (kept in the temporary folder)";
    }
}

// The XML parser recurses once per element level and runs out of stack on
// files nested deeply enough: such files are refused before they are parsed,
// and so are files in the wide encodings and a document type, whose
// entities could nest unseen. Markup in comments and character data does
// not count.
TEST_F(SceneFile, DeeplyNestedFilesAreRefusedBeforeParsing)
{
    // Puts a body inside a valid project element of version 1, so that a refusal can come from the
    // body or the encoding and not from a wrong root element.
    auto project = [](const QByteArray& encoding, const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<VESK_PROJECT version=\"1\">\n" + body
            + "</VESK_PROJECT>\n";
    };
    const int deep = 1000000; // far past any stack
    // One million tags of three bytes make 3 MB, and with the closing tags of four bytes the
    // nested body is 7 MB.
    const QByteArray opened = QByteArray("<a>").repeated(deep);
    const QByteArray nested = opened + QByteArray("</a>").repeated(deep);
    QTextCodec* utf16 = QTextCodec::codecForName("UTF-16LE");
    ASSERT_NE(utf16, nullptr);
    struct Case {
        const char* name;
        QByteArray bytes;
        int result;
    };
    // In the comment and character data case, left(3000) gives 1000 opening tags that must not be
    // counted as levels. The last case holds "/>" inside an attribute value, which must not be
    // taken for the end of a tag, and shows that 200 real levels are still accepted.
    const Case cases[] = {
        {"nested", project("UTF-8", nested), -3},
        {"never closed", project("UTF-8", opened), -3},
        {"nested, UTF-16 with a byte order mark",
         QByteArray("\xFF\xFE", 2) + utf16->fromUnicode(QString::fromLatin1(project("UTF-16", nested))), -3},
        {"document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE VESK_PROJECT [<!ENTITY e \"<a></a>\">]>\n"
         "<VESK_PROJECT version=\"1\">&e;</VESK_PROJECT>\n",
         -3},
        {"markup in a comment and character data",
         project("UTF-8", "<!-- " + opened.left(3000) + " --><Note><![CDATA[" + opened.left(3000) + "]]></Note>\n"), 1},
        {"nested a little", project("UTF-8", QByteArray("<a x=\"/>\">").repeated(200) + QByteArray("</a>").repeated(200)),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("nested.vesk");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // The file is closed before loading so that all buffered bytes are on disk. The path is
        // used again for the next case, which is why it is opened with Truncate.
        file.close();
        log.messages.clear();
        EXPECT_EQ(manager->loadScene(path, false), c.result);
        // The code -3 is matched with the logged parse error in both directions: a refused file
        // must log it and an accepted one must not.
        bool refused = false;
        for (const LoggedMessage& m : log.messages)
            refused = refused || m.text.startsWith("Error: Parse project file error at line");
        EXPECT_EQ(refused, c.result == -3);
        manager->terminateScene();
    }
}

// Project files and pipeline scenes made to hide their nesting from a
// reader that looks at bytes: each is refused at 300 levels with the parse
// error logged, and nothing of it is loaded. A few levels deep, the ones in
// UTF-8 without a document type load.
TEST_F(SceneFile, HostileFilesAreRefused)
{
    const QString path = dir.filePath("hostile.vesk");
    // The object "Early" stands in front of the nested part. If it can be found after a refusal,
    // the reader had begun to build the scene before it noticed the nesting.
    const QByteArray open =
        "<VESK_PROJECT version=\"1\">\n<Object object_id=\"9\" name=\"Early\" typename=\"Node\"></Object>\n";
    for (const int depth : {300, 10}) {
        for (const HostileXml::Case& c : HostileXml::cases(open, "</VESK_PROJECT>", depth)) {
            SCOPED_TRACE(c.name + " at " + std::to_string(depth));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
            file.close();
            log.messages.clear();
            // A case may load only at 10 levels and only if it is marked as readable when shallow.
            // The other combinations must give -3, log the parse error and leave "Early" out.
            const bool reads = depth == 10 && c.shallowReads;
            EXPECT_EQ(manager->loadScene(path, false), reads ? 1 : -3);
            EXPECT_EQ(manager->findObject("Early", 0) != nullptr, reads);
            bool logged = false;
            for (const LoggedMessage& m : log.messages)
                logged = logged || m.text.startsWith("Error: Parse project file error at line");
            EXPECT_EQ(logged, !reads);
            // Loading adds to the current scene, so without this an "Early" from one case would
            // still be found in the next.
            manager->terminateScene();
        }
    }
}

// A file far larger than any project or pipeline scene the program writes
// (a few dozen objects take ten kilobytes) is refused with the parse error
// and nothing of it is loaded.
TEST_F(SceneFile, FilesLargerThanAnyRealProjectAreRefused)
{
    const QString path = dir.filePath("large.vesk");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line "<Note/>" with its line end is 8 bytes, and 2 << 20 is 2,097,152, so the notes
    // alone fill 16 MiB. They are siblings, so nesting cannot be what the file is refused for.
    file.write("<VESK_PROJECT version=\"1\">\n<Object object_id=\"9\" name=\"Early\" typename=\"Node\"></Object>\n"
               + QByteArray("<Note/>\n").repeated(2 << 20) + "</VESK_PROJECT>\n");
    file.close();
    EXPECT_EQ(manager->loadScene(path, false), -3);
    EXPECT_EQ(manager->findObject("Early", 0), nullptr);
    bool logged = false;
    // The word "larger" ties the refusal to the size; the start of the message is the same for
    // other parse errors.
    for (const LoggedMessage& m : log.messages)
        logged = logged || (m.text.startsWith("Error: Parse project file error at line") && m.text.contains("larger"));
    EXPECT_TRUE(logged);
}

// The parser compares every attribute of a tag with every other, so a file
// of many tags, each as wide as a tag may be, kept the engine reading for
// seconds (513 tags of 2,724 attributes in 8 MiB: 13 s here, 21.6 s on a
// slower machine). A tag of more than 64 attributes is refused with the
// parse error naming the reason, as soon as it has been read; the program's
// own files carry at most five.
TEST_F(SceneFile, TagsOfManyAttributesAreRefused)
{
    const QString path = dir.filePath("wide.vesk");
    // Builds a run of attributes with different names, as a repeated name would be an XML error of
    // its own. A count of 2 gives n0="0" n1="1", with a space in front of each.
    auto attributes = [](int count) {
        QByteArray a;
        for (int i = 0; i < count; ++i)
            a += " n" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        return a;
    };
    const QByteArray open = "<VESK_PROJECT version=\"1\">\n";
    const QByteArray early = "<Object object_id=\"9\" name=\"Early\" typename=\"Node\"></Object>\n";
    // The object tag has three attributes already, so attributes(62) makes 65, one too many, and
    // attributes(61) makes exactly the 64 that are allowed. The Note tags have none of their own
    // and get the full 64.
    const struct {
        const char* name;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"513 tags of 2,724 attributes in 8 MiB",
         open + early + HostileXml::wideTags(513, 2724) + "</VESK_PROJECT>\n", true},
        {"an object of 65 attributes",
         open + "<Object object_id=\"9\" name=\"Early\" typename=\"Node\"" + attributes(62) + "></Object>\n"
             + "</VESK_PROJECT>\n",
         true},
        // Each on a line long enough for the budget of nodes, which a file
        // of such tags packed tightly goes past.
        {"objects of 64 attributes",
         open + ("<Object object_id=\"9\" name=\"Early\" typename=\"Node\"" + attributes(61) + "></Object>\n")
             + ("<Note" + attributes(64) + "/>" + QByteArray(500, ' ') + "\n").repeated(100) + "</VESK_PROJECT>\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), 8 * 1024 * 1024);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        log.messages.clear();
        EXPECT_EQ(manager->loadScene(path, false), c.refused ? -3 : 1);
        EXPECT_EQ(manager->findObject("Early", 0) != nullptr, !c.refused);
        bool logged = false;
        // The reason is checked along with the start of the message, so a refusal for size or for
        // the number of nodes would not pass for this one.
        for (const LoggedMessage& m : log.messages)
            logged = logged
                || (m.text.startsWith("Error: Parse project file error at line")
                    && m.text.contains("one tag has more than 64 attributes"));
        EXPECT_EQ(logged, c.refused);
        manager->terminateScene();
    }
}

// A name given by a character reference above U+FFFF, in hexadecimal or
// decimal, loads as that character: it once read as nothing, so the object
// had no name and was skipped.
TEST_F(SceneFile, NamesWithCharactersAboveTheBasicPlaneLoad)
{
    const QString path = dir.filePath("far.vesk");
    // Both references name the same character, as hexadecimal 1F600 is 128512. In a QString it
    // takes two UTF-16 units, a surrogate pair, so it does not fit in a single QChar.
    for (const char* reference : {"&#x1F600;", "&#128512;"}) {
        SCOPED_TRACE(reference);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<VESK_PROJECT version=\"1\">\n<Object object_id=\"9\" name=\"Smile") + reference
                   + "\" typename=\"Node\"></Object>\n</VESK_PROJECT>\n");
        file.close();
        ASSERT_EQ(manager->loadScene(path, false), 1);
        EXPECT_NE(manager->findObject(QString::fromUcs4(U"Smile\U0001F600"), 0), nullptr);
        manager->terminateScene();
    }
}

TEST_F(SceneFile, OldVersionsAreRefusedAndNewerOnesRead)
{
    EXPECT_EQ(manager->loadScene(dataPath("version0.vesk"), false), -5);
    // A refused version leaves no load state, no objects and no open dialog behind, so the same
    // manager can go on to the next file without ending a scene first.
    EXPECT_EQ(manager->getLoadState(), LS_NONE);
    EXPECT_EQ(manager->findObject("Early", 0), nullptr);
    EXPECT_EQ(host->dialog.last(), "close");

    EXPECT_EQ(manager->loadScene(dataPath("version7.vesk"), false), 1);
    EXPECT_NE(manager->findObject("Future", 13), nullptr);
    EXPECT_TRUE(manager->isSceneLoaded());
}

TEST_F(SceneFile, MissingFileReportsAFileError)
{
    EXPECT_EQ(manager->loadScene(dir.filePath("nowhere.vesk"), false), -2);
    EXPECT_EQ(manager->getLoadState(), LS_NONE);
    // The percentage is -1 while no real progress is known, both for the opening text and for the
    // request to pick another file. The dialog has been opened by then, so it must be closed again
    // on this path.
    EXPECT_EQ(host->progress, QStringList({"-1 Loading......", "-1 Please load a project file......"}));
    EXPECT_EQ(host->dialog, QStringList({"open 加载工程文件 取消 0 100", "0", "close"}));
}

TEST_F(SceneFile, BrokenFilesGiveTheirResults)
{
    struct Case {
        const char* file;
        int result;
        bool dialogOpened;
    };
    // The first two files are opened and fail with -3 in the parser or on their content. The third
    // is turned away by its suffix with the file error, before a dialog appears.
    const Case cases[] = {
        {"malformed.vesk", -3, true},
        {"not_a_project.vesk", -3, true},
        {"sibling.veskb", -2, false}, // another suffix is not even opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host->dialog.clear();
        EXPECT_EQ(manager->loadScene(dataPath(c.file), false), c.result);
        EXPECT_EQ(manager->getLoadState(), LS_NONE);
        EXPECT_EQ(host->dialog.isEmpty(), !c.dialogOpened);
        if (c.dialogOpened) {
            EXPECT_EQ(host->dialog.last(), "close");
        }
    }
    EXPECT_TRUE(manager->getAllObjects().isEmpty());
    // The log is not cleared between the cases, so this looks through the messages of all three
    // files for the line number of the parse error.
    bool parseLine = false;
    for (const LoggedMessage& m : log.messages)
        parseLine = parseLine || m.text.startsWith("Error: Parse project file error at line 5 column");
    EXPECT_TRUE(parseLine);
}

TEST_F(SceneFile, DamagedContentIsSkippedNotFatal)
{
    // Damage inside a well-formed project does not change the result: loading still returns 1, and
    // the checks below show what became of the damaged parts.
    ASSERT_EQ(manager->loadScene(dataPath("damaged.vesk"), false), 1);
    const SProjectOptions& options = *manager->getProjectOptions();
    // Backslashes become slashes; an unknown directory type ends the list there.
    EXPECT_EQ(options.resourceDirectories, QVector<QString>({"FS:C:/data/textures"}));
    EXPECT_EQ(options.layerNames[3], "Third");
    EXPECT_FALSE(options.layerVisible[3]);
    EXPECT_TRUE(options.layerVisible[0]);
    EXPECT_EQ(manager->getObjectCount(), 3); // a count stored as text still counts

    EXPECT_EQ(manager->findObject("Teapot", 0), nullptr);
    CBaseObject* child = manager->findObject("Child", 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParent(), manager->getRootObject()); // its parent came later
    auto* later = dynamic_cast<CImageEntity*>(manager->findObject("Later", 14));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->getWidth(), 128); // a value of the wrong type is not applied
    EXPECT_EQ(later->getHeight(), 0);  // "tall" as an int
    CCustomPropertySet* custom = later->getCustomProperties();
    // A custom property with an unusable text still exists and holds the fallback of its type,
    // here an invalid colour and then the identity rotation. The property "bad" is not added at
    // all.
    EXPECT_FALSE(any_cast<QColor>(custom->getProperty("tint")->getAnyValue()).isValid());
    EXPECT_EQ(any_cast<QQuaternion>(custom->getProperty("turn")->getAnyValue()), QQuaternion());
    EXPECT_FALSE(custom->hasProperty("bad"));
    EXPECT_NE(manager->findObject("Plain", 0), nullptr);
    EXPECT_TRUE(manager->isSceneLoaded());
}

TEST_F(SceneFile, LoadReportsItsProgressAndEndsLoaded)
{
    ASSERT_EQ(manager->loadScene(dataPath("progress_four.vesk"), false), 1);
    // The span from 10 to 70 is shared out among the objects: with four of them each step is 60 /
    // 4 = 15, which gives 25, 40, 55 and 70. The later stages, 80 and 100, are reported as load
    // progress but not to the dialog.
    EXPECT_EQ(host->dialog, QStringList({"open 加载工程文件 取消 0 100", "0", "5", "10", "25", "40", "55", "70"}));
    EXPECT_EQ(host->progress,
              QStringList({"-1 Loading......", "5 读取项目配置", "10 正在创建场景物体", "25 正在创建场景物体",
                           "40 正在创建场景物体", "55 正在创建场景物体", "70 正在创建场景物体", "70 Loading Objects...",
                           "80 Apply postscene update...", "100 Load project successfully!"}));
    EXPECT_EQ(manager->findObject("N3", 0)->getParent(), manager->findObject("N2", 0));
    EXPECT_TRUE(manager->findObject("N3", 0)->isLoaded());

    CViewport* viewport = manager->getViewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->getName(), "Viewport");
    EXPECT_EQ(viewport->getObjectID(), CObjectManager::DefaultViewportId);
    EXPECT_EQ(manager->getLoadState(), LS_LOADED);
    EXPECT_FALSE(manager->isSceneModified());
    QVector<QString> recent;
    manager->getRecentFiles(recent);
    // A successful load puts the file in the recent list under its absolute path, whatever form
    // the path had when it was passed in.
    EXPECT_EQ(recent, QVector<QString>({QFileInfo(dataPath("progress_four.vesk")).absoluteFilePath()}));

    // A second load without ending the scene adds its objects.
    ASSERT_EQ(manager->loadScene(dataPath("version7.vesk"), false), 1);
    EXPECT_NE(manager->findObject("N1", 0), nullptr);
    EXPECT_NE(manager->findObject("Future", 0), nullptr);
}

TEST_F(SceneFile, TerminateAsksBeforeDroppingAModifiedScene)
{
    ASSERT_EQ(manager->loadScene(dataPath("version7.vesk"), false), 1);
    // Locking an object counts as a change to the scene, which is what makes terminateScene() ask
    // its question.
    manager->findObject("Future", 0)->setLocked(true);
    ASSERT_TRUE(manager->isSceneModified());

    host->messageAnswer = DR_CANCEL;
    // On a cancel terminateScene() returns false and leaves the scene as it was, so callers have
    // to check the result before they go on.
    EXPECT_FALSE(manager->terminateScene());
    EXPECT_EQ(host->questions, QStringList({"Save current project?"}));
    EXPECT_NE(manager->findObject("Future", 0), nullptr);
    EXPECT_TRUE(manager->isSceneLoaded());

    host->messageAnswer = DR_NO;
    EXPECT_TRUE(manager->terminateScene());
    EXPECT_EQ(manager->getLoadState(), LS_NONE);
    EXPECT_TRUE(manager->getAllObjects().isEmpty());
    // Ending a scene leaves a root object in place under its fixed id. The root can be found by
    // that id, but it is not among the objects that getAllObjects() lists, which is why that list
    // is empty above.
    ASSERT_NE(manager->getRootObject(), nullptr);
    EXPECT_EQ(manager->getRootObject()->getObjectID(), CObjectManager::RootObjectId);
    EXPECT_EQ(manager->findObject(CObjectManager::RootObjectId), manager->getRootObject());
    host->questions.clear();
    EXPECT_TRUE(manager->terminateScene()); // nothing loaded: nothing asked
    EXPECT_TRUE(host->questions.isEmpty());
}

TEST_F(SceneFile, NewSceneWritesAndLoadsAnEmptyProject)
{
    host->projectsDirectory = dir.path();
    manager->newScene(nullptr, false);
    // Without options the project name is empty, so the file name is the suffix alone. newScene()
    // writes this file and then loads it, which is why the scene counts as loaded.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".vesk")));
    EXPECT_TRUE(manager->isSceneLoaded());
    EXPECT_EQ(manager->getAllObjects().keys(), QList<QString>({"Viewport"}));
    EXPECT_EQ(manager->getObjectCount(), 0);

    // This is a copy, and the changes made through the manager further down must not reach it: its
    // count is still 0 after the manager's own has become 12.
    SProjectOptions options = *manager->getProjectOptions();
    options.projectName = "second";
    manager->newScene(&options, false);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("second.vesk")));
    EXPECT_EQ(manager->getProjectOptions()->projectName, "second");
    EXPECT_TRUE(manager->isSceneLoaded());
    manager->setObjectCount(12); // the count lives in the manager's own parameter
    EXPECT_EQ(any_cast<int>(manager->getProjectOptions()->parameters.value("object_count").value), 12);
    EXPECT_EQ(any_cast<int>(options.parameters.value("object_count").value), 0);

    host->projectsDirectory = dir.filePath("missing/folder");
    log.messages.clear();
    manager->newScene(nullptr, false);
    // The earlier scene has been ended by the time the file cannot be created, so a failed
    // newScene() leaves no scene loaded.
    EXPECT_EQ(manager->getLoadState(), LS_NONE);
    EXPECT_TRUE(log.contains("can not craete project file: " + dir.filePath("missing/folder/.vesk") + ": "
                             + QString::fromLocal8Bit(std::strerror(ENOENT))));
}

TEST_F(SceneFile, SaveAsWritesTheNewPlaceAndReloadsFromIt)
{
    buildRichScene();
    ASSERT_TRUE(manager->saveScene(false));
    // The host only records the request to make the directory, so the folder has to exist for the
    // new file to be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("moved"));
    host->saveAnswer = dir.filePath("moved/copy.vesk");
    ASSERT_TRUE(manager->saveScene(true));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("moved/copy.vesk")));
    // Saving to another folder asks for the directory, copies the whole project over, and then
    // deletes the old project file from the copy, as the project is about to be written there
    // under its new name.
    EXPECT_EQ(host->files, QStringList({"Save as Vesk Projcet file|*.vesk", "mkdir " + dir.filePath("moved"),
                                        "copy " + dir.path() + "/* " + dir.filePath("moved"),
                                        "del " + dir.filePath("moved/rich.vesk")}));
    // The project takes its name from the chosen file, without the suffix.
    EXPECT_EQ(manager->getProjectOptions()->projectName, "copy");
    EXPECT_TRUE(manager->isSceneLoaded());
    EXPECT_NE(manager->findObject("Result", 14), nullptr);

    // In the same folder nothing is copied, and above all nothing deleted.
    host->files.clear();
    host->saveAnswer = dir.filePath("moved/third.vesk");
    ASSERT_TRUE(manager->saveScene(true));
    EXPECT_EQ(host->files, QStringList({"Save as Vesk Projcet file|*.vesk"}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("moved/copy.vesk")));

    // An empty path from the host stands for a cancelled dialog, and the save then reports false.
    host->saveAnswer.clear();
    EXPECT_FALSE(manager->saveScene(true)); // the dialog was cancelled
}

TEST_F(SceneFile, FailedSaveKeepsThePreviousFile)
{
    buildRichScene();
    ASSERT_TRUE(manager->saveScene(false));
    const QByteArray before = readAll(dir.filePath("rich.vesk"));
    // Locking marks the scene as modified, so the check in the loop can show that a failed save
    // leaves the mark set.
    manager->findObject("Result", 0)->setLocked(true);
    // Names that are no element names to the reader: written, they would
    // leave the whole file unreadable.
    for (const char* name : {"two words", ":colon_first"}) {
        SCOPED_TRACE(name);
        manager->getProjectOptions()->objectDirectories.insert(name, "x");
        EXPECT_FALSE(manager->saveScene(false));
        EXPECT_TRUE(manager->isSceneModified());
        EXPECT_EQ(readAll(dir.filePath("rich.vesk")), before);
        // Removed so that the next name is tested alone, and so that the save further down fails
        // for its folder and not for a name.
        manager->getProjectOptions()->objectDirectories.remove(name);
    }

    manager->getProjectOptions()->projectDirectory = dir.filePath("no/such/folder");
    log.messages.clear();
    EXPECT_FALSE(manager->saveScene(false));
    // The system's own text for ENOENT is used, so the comparison holds in whatever language the
    // system reports errors.
    EXPECT_TRUE(log.contains("can not craete project file: " + dir.filePath("no/such/folder/rich.vesk") + ": "
                             + QString::fromLocal8Bit(std::strerror(ENOENT))));
}

TEST_F(SceneFile, OptionsLayersAndRecentFiles)
{
    SProjectOptions& options = *manager->getProjectOptions();
    options.objectDirectories.insert("Node", "nodes");
    options.layerCount = 9;
    manager->clearProjectOptions();
    EXPECT_EQ(options.layerNames[0], "Layer 0");
    EXPECT_EQ(options.layerNames[30], "Layer 30");
    EXPECT_TRUE(options.layerVisible[17]);
    EXPECT_EQ(options.layerCount, 1);
    // Clearing the options resets the layers and their count, from 9 back to 1, but keeps the
    // object directories.
    EXPECT_EQ(options.objectDirectories.value("Node"), "nodes");
    EXPECT_EQ(manager->getObjectCount(), 0);
    manager->setObjectCount(3); // unbound: stores nothing
    EXPECT_EQ(manager->getObjectCount(), 0);

    manager->toggleLayerVisibility(3);
    EXPECT_FALSE(options.layerVisible[3]);
    manager->toggleLayerVisibility(3);
    EXPECT_TRUE(options.layerVisible[3]);
    // Layers run from 0 to 30, so 31 and -1 lie just outside on either side; the manager has to
    // put up with both.
    manager->toggleLayerVisibility(31);
    manager->toggleLayerVisibility(-1);

    manager->addToRecentFiles("a.vesk");
    manager->addToRecentFiles("b.vesk");
    manager->addToRecentFiles("");
    manager->addToRecentFiles("a.vesk");
    QVector<QString> recent;
    manager->getRecentFiles(recent);
    // The newest entry comes first, an empty path is ignored, and adding a path again moves it to
    // the front. The list goes from "a" to "b, a", stays so for the empty path, and ends as "a,
    // b".
    EXPECT_EQ(recent, QVector<QString>({"a.vesk", "b.vesk"}));

    options.resourceDirectories = {"FS:./local", "FS:../shared", "ZP:/abs/pack"};
    options.projectDirectory = "/work/new";
    manager->adjustUserResourceDirectories("/work/old");
    EXPECT_EQ(options.resourceDirectories,
              QVector<QString>({"FS:./local", "FS:../new", "ZP:../../work/new"}));
}

namespace {

// Accepts every call and does nothing. It serves as the installed owner that a serializer has to
// be registered under.
class StubPlugin : public IPlugin {
public:
    const QString& getName() const override { return m_name; }
    bool install() override { return true; }
    bool initialise() override { return true; }
    void shutdown() override {}
    void uninstall() override {}

private:
    QString m_name = QStringLiteral("stub");
};

// A plug-in serializer that answers with a set result and counts its calls.
class StubSerializer : public CBaseSerializer {
public:
    StubSerializer(CBase* base, const QString& name, unsigned int flags, int result, bool terminates = false)
        : CBaseSerializer(base, name, flags), m_result(result), m_terminates(terminates)
    {
    }
    bool requiresTerminateScene() override { return m_terminates; }
    int exportData(bool) override
    {
        ++exports;
        return m_result;
    }
    int importData(QString path, bool) override
    {
        ++imports;
        lastPath = path;
        return m_result;
    }
    int exports = 0;
    int imports = 0;
    // Starts as "unset" so that a call with an empty path can be told from no call at all.
    QString lastPath = QStringLiteral("unset");

private:
    int m_result;
    bool m_terminates;
};

} // namespace

TEST_F(SceneFile, PluginSerializersRegisterAndRun)
{
    StubPlugin plugin;
    // A serializer is accepted only from a plug-in that is installed at that moment, so this has
    // to come before the registrations.
    base->installPlugin(&plugin);
    StubPlugin stranger; // never installed
    StubSerializer obj(base.get(), "Wavefront", CBaseSerializer::CanExport, 1);
    StubSerializer dae(base.get(), "Collada", CBaseSerializer::CanExport | CBaseSerializer::CanImport, 1, true);
    StubSerializer bad(base.get(), "Broken", CBaseSerializer::CanImport, -3);
    StubSerializer twin(base.get(), "Collada", CBaseSerializer::CanImport, 1);

    // Ids are handed out from 0 in the order of successful registrations. The attempts with an
    // unknown plug-in, a null plug-in, a null serializer and a taken name use none up, so the
    // accepted three get 0, 1 and 2. The refused twin still reports 0, the same as the first one
    // accepted, so an id of 0 does not prove a registration.
    manager->registerSerializer(&plugin, &obj);
    manager->registerSerializer(&stranger, &bad);
    manager->registerSerializer(nullptr, &bad);
    manager->registerSerializer(&plugin, nullptr);
    manager->registerSerializer(&plugin, &dae);
    manager->registerSerializer(&plugin, &twin); // the name is taken
    manager->registerSerializer(&plugin, &bad);
    EXPECT_EQ(obj.getTypeID(), 0u);
    EXPECT_EQ(dae.getTypeID(), 1u);
    EXPECT_EQ(bad.getTypeID(), 2u);
    EXPECT_EQ(twin.getTypeID(), 0u);

    QStringList list;
    manager->getSerializerList(list);
    // The names come back sorted and not in the order of registration. The same list is passed to
    // all three calls, and its later contents show that it is replaced and not added to.
    EXPECT_EQ(list, QStringList({"Broken", "Collada", "Wavefront"}));
    manager->getExportSerializerList(list);
    EXPECT_EQ(list, QStringList({"Collada", "Wavefront"}));
    manager->getImportSerializerList(list);
    EXPECT_EQ(list, QStringList({"Broken", "Collada"}));

    EXPECT_FALSE(manager->triggerImportSerializer("Wavefront")); // cannot import
    EXPECT_FALSE(manager->triggerImportSerializer("Missing"));
    EXPECT_FALSE(manager->triggerImportSerializer("Broken"));
    // "Broken" was really run and its -3 became a false result, while "Wavefront" was turned away
    // for its flags before its import was called.
    EXPECT_EQ(bad.imports, 1);
    EXPECT_EQ(manager->getLoadState(), LS_NONE);

    // A serializer that needs the scene ended waits for the host's answer.
    ASSERT_EQ(manager->loadScene(dataPath("version7.vesk"), false), 1);
    // Without the modified mark the scene would be ended without a question, and the cancel could
    // not be tested.
    manager->setSceneModified(true);
    host->messageAnswer = DR_CANCEL;
    EXPECT_FALSE(manager->triggerImportSerializer("Collada"));
    EXPECT_EQ(dae.imports, 0);
    EXPECT_NE(manager->findObject("Future", 0), nullptr);
    host->messageAnswer = DR_NO;
    EXPECT_TRUE(manager->triggerImportSerializer("Collada"));
    // The import is started by name alone, so the serializer gets an empty path.
    EXPECT_EQ(dae.lastPath, "");
    EXPECT_EQ(manager->findObject("Future", 0), nullptr);
    EXPECT_EQ(manager->getLoadState(), LS_LOADING); // the serializer's reader finishes the load

    EXPECT_TRUE(manager->triggerExportSerializer("Wavefront"));
    EXPECT_FALSE(manager->triggerExportSerializer("Broken"));
    EXPECT_EQ(obj.exports, 1);
    // The plug-in and the serializers live on this stack frame, so the plug-in is taken out before
    // they go; TearDown runs later than that.
    base->uninstallPlugin(&plugin);
}

// A named pipe, a device or a socket in a project file's place: refused at
// once as a file that cannot be opened, the reason in the log.
class SpecialProjectFile : public SceneFile, public ::testing::WithParamInterface<SpecialFiles::Case> {};

TEST_P(SpecialProjectFile, IsAFileErrorWithTheReasonLogged)
{
    const QString path = dir.filePath("special.vesk");
    ASSERT_TRUE(SpecialFiles::make(GetParam().kind, path));
    int result = 0;
    // Opening a named pipe for reading can wait for a writer without end. The load therefore goes
    // through a helper that reports whether it came back, so a hang becomes a failed test.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(path, [&] { result = manager->loadScene(path, false); }));
    EXPECT_EQ(result, -2);
    EXPECT_EQ(manager->getLoadState(), LS_NONE);
    // The host sees the same dialog steps as for a missing file: opened, set to 0 and closed.
    EXPECT_EQ(host->dialog, QStringList({"open 加载工程文件 取消 0 100", "0", "close"}));
    EXPECT_TRUE(log.contains("Error: can not open project file " + path + ": Not a regular file"))
        << log.texts().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialProjectFile, ::testing::ValuesIn(SpecialFiles::everyKind()),
                         caseName<SpecialFiles::Case>);
