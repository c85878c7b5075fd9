/*
 * Loads a scene from an XML project file and saves it back. Loading parses the file into a DOM
 * document, hands the project options to the object manager, then creates one object per Object
 * element in file order. Saving walks the object tree from the root and writes parents before
 * their children, so a later load meets them in that order. Both directions share the manager's
 * project options, whose directory and name decide where a save goes. Failures come back as SCF_
 * codes, and Save as ends by reloading the scene from the new file.
 */
#include "scene/CSceneSerializer.h"

#include "core/CBaseObject.h"
#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"
#include "scene/ProjectFileText.h"
#include "scene/XmlDocumentReader.h"

#include "RegularFile.h"
#include "TemporaryTargetFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <climits>

namespace Vesk {

namespace {

const QString RootElement = QStringLiteral("VESK_PROJECT");
const QString ProjectSuffix = QStringLiteral("vesk");
const QString LoadProjectLabel = QStringLiteral("加载工程文件");
const QString CancelText = QStringLiteral("取消");
const QString ReadingOptionsText = QStringLiteral("读取项目配置");
const QString CreatingObjectsText = QStringLiteral("正在创建场景物体");
// Bound of the type passes in saveObject: types 0 to 127 are matched there.
constexpr int ObjectTypeCount = 128;

// The file name without everything from its last ".".
QString projectNameOf(const QString& path)
{
    // Only the last suffix goes: "room.v2.vesk" gives "room.v2", and a name without a dot is
    // returned whole.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

CSceneSerializer::CSceneSerializer(CBase* base)
    : CBaseSerializer(base, QStringLiteral("Vesk Scene Serializer"), CanExport | CanImport)
{
    // The shell is looked up once here and stays unset when there is no manager, so the other
    // methods test m_shell before using it.
    if (CObjectManager* m = manager())
        m_shell = m->getShellSystem();
}

CSceneSerializer::~CSceneSerializer() = default;

CObjectManager* CSceneSerializer::manager() const
{
    // Looked up on each call and null without a base, so importData and exportData test it before
    // doing anything else.
    return getBase() ? getBase()->getObjectManager() : nullptr;
}

void CSceneSerializer::logLine(const QString& text) const
{
    if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
        log->logMessage(text, LML_ROUTINE, 0);
}

void CSceneSerializer::closeProgress() const
{
    if (m_shell)
        m_shell->closeProgressDialog();
}

bool CSceneSerializer::requiresTerminateScene() { return true; }

int CSceneSerializer::importVeskOldVersion(QDomElement)
{
    // Reached for a version below 1. The element is not read; the caller just gets the version
    // error.
    return SCF_VERSION_ERROR;
}

// Reading.

int CSceneSerializer::importData(QString path, bool flag)
{
    CObjectManager* m = manager();
    if (!m)
        return SCF_UNKNOWN_ERROR;
    if (path.isEmpty()) {
        // Without a shell nobody can be asked for a file, which counts as a cancelled dialog.
        if (!m_shell)
            return SCF_CANCELLED;
        path = m_shell->displayOpenDialog(QStringLiteral("Open"),
                                          {QStringLiteral("Vesk project file"), QStringLiteral("*.vesk"),
                                           QStringLiteral("Vesk project binary file"), QStringLiteral("*.veskb")});
        if (path.isEmpty())
            return SCF_CANCELLED;
    }
    // exportData later rebuilds its path from these two fields, so they must follow the file being
    // opened: /p/room.vesk gives directory /p and name room.
    SProjectOptions* options = m->getProjectOptions();
    options->hostText.clear();
    options->projectDirectory = QFileInfo(path).absolutePath();
    options->projectName = projectNameOf(path);

    // The comparison is case-sensitive, and the suffix is the part after the last dot.
    if (QFileInfo(path).suffix() != ProjectSuffix)
        return SCF_FILE_ERROR;
    return importVesk(path, flag);
}

int CSceneSerializer::importVesk(QString path, bool)
{
    CObjectManager* m = manager();
    if (m_shell) {
        m_shell->displayProgressDialog(LoadProjectLabel, CancelText, 0, 100);
        m_shell->setProgressDialogValue(0);
    }

    // A pipe, a device or a socket in the file's place is refused, never
    // waited on.
    QFile file(path);
    QString reason;
    if (!Platform::openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text, &reason)) {
        logLine(QStringLiteral("Error: can not open project file %1: %2").arg(path, reason));
        closeProgress();
        return SCF_FILE_ERROR;
    }
    // Files larger than any project, not UTF-8, declaring a document type,
    // holding a tag or text longer than a project file ever does (a tag of
    // many thousand attributes takes the parser time that grows with its
    // square) or nesting deeper than one ever does are refused before a
    // document is built.
    QDomDocument document;
    XmlDocumentReader reader;
    // The document is complete in memory after this call, so the file can be closed before the
    // result is examined.
    const bool read = reader.read(&file, &document);
    file.close();
    if (!read && reader.deviceFailed()) {
        // As a file that cannot be opened.
        closeProgress();
        return SCF_FILE_ERROR;
    }
    // What remains is a fault in the content, for which the reader has a position to log; a device
    // failure has returned already with the file error.
    if (!read) {
        logLine(QStringLiteral("Error: Parse project file error at line %1 column %2:%3")
                    .arg(reader.errorLine())
                    .arg(reader.errorColumn())
                    .arg(reader.errorMessage()));
        closeProgress();
        return SCF_PARSE_ERROR;
    }

    // The search covers the whole document. With no match, item(0) is a null node and the
    // conversion yields a null element, which the next test catches.
    QDomElement root = document.elementsByTagName(RootElement).item(0).toElement();
    if (root.isNull()) {
        logLine(QStringLiteral("Error: %1 is not a project file").arg(path));
        closeProgress();
        return SCF_PARSE_ERROR;
    }
    // A missing attribute reads as 1, the current form, while text that is no number converts to 0
    // and takes the old-version branch.
    const int version = root.attribute(QStringLiteral("version"), QStringLiteral("1")).toInt();
    if (version < 1) {
        closeProgress();
        return importVeskOldVersion(root);
    }

    const QDomElement project = root.firstChildElement(QStringLiteral("Project"));
    if (!project.isNull()) {
        if (m_shell) {
            m_shell->setProgressDialogValue(5);
            m_shell->updateLoadProgress(5.0f, ReadingOptionsText);
        }
        // Options come first, then the resources, and both are done before the first object is
        // created. A file without a Project element skips the two calls and still loads its
        // objects.
        m->loadProjectOptions(project);
        m->prepareProjectResources();
    }

    if (m_shell) {
        m_shell->setProgressDialogValue(10);
        m_shell->updateLoadProgress(10.0f, CreatingObjectsText);
    }
    int n = 0;
    for (QDomElement element = root.firstChildElement(QStringLiteral("Object")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("Object"))) {
        // Asked again on each turn, because the manager's count may change as the loop creates
        // objects; zero is excluded since it is the divisor below.
        const int objectCount = m->getObjectCount();
        if (objectCount != 0 && m_shell) {
            ++n;
            // Objects fill the range from 10 to 70 when the count matches the file: the 5th of 20
            // gives 5 * 60 / 20 + 10 = 25.
            const double v = n * 60.0 / objectCount + 10.0;
            // A count smaller than the objects in the file runs past 100;
            // only the conversion to int needs a bound.
            m_shell->setProgressDialogValue(static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX))));
            m_shell->updateLoadProgress(static_cast<float>(v), CreatingObjectsText);
        }

        // Gathers everything the object needs before it is created. The id and the parent are
        // optional and leave no entry when absent, while name and type name are required.
        PropertyValueMap values;
        const QString objectId = element.attribute(QStringLiteral("object_id"));
        if (!objectId.isEmpty())
            values.insert(QStringLiteral("object_id"), SPropertyValue(PT_UNSIGNED_INT, CAny(objectId.toUInt())));
        const QString parentNode = element.attribute(QStringLiteral("parentnode"));
        if (!parentNode.isEmpty())
            values.insert(QStringLiteral("parentnode"), SPropertyValue(PT_STRING, CAny(parentNode)));

        const QString name = element.attribute(QStringLiteral("name"));
        const QString typeName = element.attribute(QStringLiteral("typename"));
        if (name.isEmpty() || typeName.isEmpty()) {
            logLine(QStringLiteral("Warning: an Object element at line %1 has no name or type name; skipped")
                        .arg(element.lineNumber()));
            // One unusable element costs only itself; the load goes on with the next sibling.
            continue;
        }
        values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(name)));
        values.insert(QStringLiteral("typename"), SPropertyValue(PT_STRING, CAny(typeName)));
        for (QDomElement property = element.firstChildElement(QStringLiteral("Property")); !property.isNull();
             property = property.nextSiblingElement(QStringLiteral("Property"))) {
            // The type is stored as a number; a missing or unreadable one becomes 0 before
            // propertyType maps it. The resulting type decides how the value text is converted.
            const EPropertyType type = ProjectFile::propertyType(property.attribute(QStringLiteral("type")).toInt());
            values.insert(property.attribute(QStringLiteral("id")),
                          CObjectManager::makeValueFromString(property.attribute(QStringLiteral("value")), type));
        }

        CBaseObject* object = m->createObject(nullptr, typeName, values, false, false);
        if (!object) {
            logLine(QStringLiteral("Warning: no object of type %1 could be made for %2").arg(typeName, name));
            continue;
        }
        // Custom properties are read into the object's own set, so they have to wait until it
        // exists.
        const QDomElement custom = element.firstChildElement(QStringLiteral("CustomProperties"));
        if (!custom.isNull())
            CObjectManager::readCustomPropertySet(custom, object->getCustomProperties());
    }

    // Runs once, after the last element. Skipped objects do not change the result: the load still
    // reports success.
    m->afterLoadScene();
    return SCF_SUCCESS;
}

// Writing.

int CSceneSerializer::exportData(bool saveAs)
{
    CObjectManager* m = manager();
    if (!m)
        return SCF_UNKNOWN_ERROR;
    SProjectOptions* options = m->getProjectOptions();
    // A plain save goes back to the place the options name; only Save as changes them.
    QString path = options->projectDirectory + QLatin1Char('/') + options->projectName + QLatin1String(".vesk");

    if (saveAs) {
        const QString answer = m_shell ? m_shell->displaySaveDialog(QStringLiteral("Save as"),
                                                                    {QStringLiteral("Vesk Projcet file"),
                                                                     QStringLiteral("*.vesk")})
                                       : QString();
        // A missing shell gives the same empty answer as a dismissed dialog, and the options are
        // still untouched at this point.
        if (answer.isEmpty())
            return SCF_CANCELLED;
        // Kept because the options are overwritten next, while the directory adjustment and the
        // file copy still need the old values.
        const QString previousDirectory = options->projectDirectory;
        const QString previousName = options->projectName;
        // The project lives in the folder of the answer, under the answer's
        // name: the same rule as opening, so the reload below finds it.
        options->projectDirectory = QFileInfo(answer).absolutePath();
        options->projectName = projectNameOf(answer);
        m->adjustUserResourceDirectories(previousDirectory);
        // Both sides are made absolute and cleaned, so /p/a/../b and /p/b count as the same
        // folder.
        const bool newFolder = QDir::cleanPath(QFileInfo(previousDirectory).absoluteFilePath())
            != QDir::cleanPath(options->projectDirectory);
        // In the same folder the copy and the removal below would delete
        // the previous project file itself.
        if (newFolder && m_shell) {
            // The wildcard copy brings the old project file along, so it is removed from the new
            // folder. This has to precede the export: when the new name equals the old one, the
            // removed file is the very one written next.
            m_shell->makeDirectory(options->projectDirectory);
            m_shell->copyFilesEx(previousDirectory + QLatin1String("/*"), options->projectDirectory);
            m_shell->delFile(QFileInfo(options->projectDirectory + QLatin1Char('/') + previousName
                                       + QLatin1String(".vesk")).absoluteFilePath());
        }
        // Rebuilt from the options, so the suffix is fixed whatever was typed: /b/room and
        // /b/room.txt both give /b/room.vesk.
        path = options->projectDirectory + QLatin1Char('/') + options->projectName + QLatin1String(".vesk");
    }

    const int result = exportData(path, saveAs);
    if (result != SCF_SUCCESS)
        return result;
    // Cleared only after a successful write, so a failed save leaves the scene marked as modified.
    m->setSceneModified(false);
    if (saveAs) {
        // The old scene is torn down only once the new file has been written, since the reload
        // depends on that file.
        m->terminateScene();
        m->loadScene(path, false);
    }
    return SCF_SUCCESS;
}

int CSceneSerializer::exportData(const QString& path, bool flag)
{
    CObjectManager* m = manager();
    if (!m)
        return SCF_UNKNOWN_ERROR;
    // A key that is no element name would make the whole file unreadable.
    const QMap<QString, QString>& directories = m->getProjectOptions()->objectDirectories;
    // Checked before the target is opened, so a bad key ends the save without touching the file.
    for (auto it = directories.cbegin(); it != directories.cend(); ++it) {
        if (!ProjectFile::isElementName(it.key())) {
            logLine(QStringLiteral("can not save project file %1: the object directory name \"%2\" is not a valid "
                                   "element name").arg(path, it.key()));
            return SCF_UNKNOWN_ERROR;
        }
    }

    Platform::TemporaryTargetFile file(path);
    if (!file.valid()) {
        logLine(QStringLiteral("can not craete project file: %1: %2").arg(path, file.errorString()));
        return SCF_FILE_ERROR;
    }
    // The whole text is built in memory first, and the inner scope destroys the stream before the
    // text is read.
    QString text;
    {
        QTextStream stream(&text);
        stream << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        stream << "<VESK_PROJECT version=\"1\">\n";
        m->writeProjectOptions(stream, flag);
        saveObject(stream, m->getRootObject(), flag);
        stream << "</VESK_PROJECT>\n";
    }
    // The conversion must match the encoding declared in the XML header above.
    const QByteArray bytes = text.toUtf8();
    // Writing and committing can each fail, and either failure is logged and returned as a file
    // error.
    if (!file.write(bytes) || !file.commit()) {
        logLine(QStringLiteral("can not craete project file: %1: %2").arg(path, file.errorString()));
        return SCF_FILE_ERROR;
    }
    return SCF_SUCCESS;
}

void CSceneSerializer::saveObject(QTextStream& stream, CBaseObject* object, bool flag)
{
    if (!object)
        return;
    // onSave runs even for an object that is then not serializable. Such an object leaves no
    // element, yet the walk still goes on to its children.
    auto write = [&](CBaseObject* o) {
        o->onSave(flag);
        if (o->isSerializable())
            stream << CObjectManager::getObjectSaveString(o, 2, true, true) << '\n';
    };
    // An object without a parent, such as the top of the tree, is not written itself; only its
    // descendants are.
    if (object->getParent())
        write(object);

    // Children grouped by object type, then the descendants of each child in
    // the same order, so that every object follows its parent.
    const QVector<CBaseObject*> children = object->getChildren().values();
    // One pass per type keeps the order within a type: children of types 3, 1, 3 are written as 1,
    // 3, 3.
    for (int t = 0; t < ObjectTypeCount; ++t) {
        for (CBaseObject* child : children) {
            if (child->getObjectType() == static_cast<unsigned int>(t))
                write(child);
        }
    }
    for (int t = 0; t < ObjectTypeCount; ++t) {
        for (CBaseObject* child : children) {
            if (child->getObjectType() != static_cast<unsigned int>(t))
                continue;
            // The recursion starts at the grandchildren because the children are already written,
            // and a call for a child would write it twice. For a chain root, A, B, C, D, the call
            // for root writes A, the call for B writes B and C, and the call for D writes D.
            const QVector<CBaseObject*> grandChildren = child->getChildren().values();
            for (int u = 0; u < ObjectTypeCount; ++u) {
                for (CBaseObject* grandChild : grandChildren) {
                    if (grandChild->getObjectType() == static_cast<unsigned int>(u))
                        saveObject(stream, grandChild, flag);
                }
            }
        }
    }
}

} // namespace Vesk
