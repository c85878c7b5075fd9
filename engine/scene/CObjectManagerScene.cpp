/*
 * Takes the manager from no scene to a loaded one and back, and reads and writes the project
 * options on the way. newScene ends the present scene, writes a project file that holds only
 * options and opens it through loadScene. loadScene sets LS_LOADING and hands the path to a
 * serializer; afterLoadScene does the closing steps and sets LS_LOADED, and terminateScene returns
 * to LS_NONE with a new root. These steps share m_projectOptions, and m_objectCountCell points
 * into its parameter map, so code that clears or replaces the map must reset or rebind that
 * pointer. Plug-in imports use the same load states.
 */
#include "scene/CObjectManager.h"

#include "core/CBaseObject.h"
#include "core/CBaseObjectFactory.h"
#include "scene/CBase.h"
#include "scene/CBaseSerializer.h"
#include "scene/CLog.h"
#include "scene/CSceneSerializer.h"
#include "scene/CShellSystem.h"
#include "scene/IPlugin.h"
#include "scene/ProjectFileText.h"

#include "TemporaryTargetFile.h"

#include <QDir>
#include <QDomElement>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

// The scene's life: new, load, save and terminate, the project options and
// their part of the project file, layers, recent files and the serializers of
// plug-ins.

namespace Vesk {

namespace {

// The object count is kept as an ordinary project parameter under this key, so writeProjectOptions
// saves it along with the others.
const QString ObjectCountParameter = QStringLiteral("object_count");

QString layerDefaultName(int index)
{
    return QStringLiteral("Layer %1").arg(index);
}

} // namespace

// Scene life.

void CObjectManager::prepareProjectResources()
{
    for (CBaseObjectFactory* factory : qAsConst(m_factories))
        factory->prepareProjectResources();
}

void CObjectManager::newScene(SProjectOptions* options, bool flag)
{
    // Nothing has been touched yet when the user cancels, so the present scene and its options
    // stay as they are.
    if (!terminateScene())
        return;
    clearProjectOptions();
    m_projectOptions.newProject = true;
    m_projectOptions.projectName.clear();
    m_projectOptions.projectDirectory = m_shell ? m_shell->getProjectsDirectory() : QStringLiteral("./");
    bindParametersFromOptions();
    setObjectCount(0);

    // Options from the caller replace the defaults as a whole, and no dialog is shown.
    if (options) {
        m_projectOptions = *options;
    } else if (m_shell
               && m_shell->displayNewSceneDialog(QStringLiteral("New Scene"), m_projectOptions) != DR_YES) {
        // The former scene is already gone at this point, so turning the dialog down leaves no
        // scene and cleared options.
        clearProjectOptions();
        return;
    }
    // The options may have a new parameter map now (a copy, or the host's
    // changes): the object count follows it.
    bindParametersFromOptions();

    // afterLoadScene builds its recent-files entry by the same rule. If the two differed, the list
    // would hold another spelling of the path.
    const QString path = QFileInfo(m_projectOptions.projectDirectory + QLatin1Char('/')
                                   + m_projectOptions.projectName + QLatin1String(".vesk")).absoluteFilePath();
    Platform::TemporaryTargetFile file(path);
    bool written = file.valid();
    if (written) {
        QString text;
        {
            // The stream ends with this scope, so all its output is in the text before it is
            // converted.
            QTextStream stream(&text);
            stream << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
            stream << "<VESK_PROJECT version=\"1\">\n";
            writeProjectOptions(stream, false);
            stream << "</VESK_PROJECT>\n";
        }
        // The bytes must be UTF-8, because the declaration written above says so.
        const QByteArray bytes = text.toUtf8();
        // Both steps must succeed; a failed write skips the commit.
        written = file.write(bytes) && file.commit();
    }
    if (!written) {
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("can not craete project file: %1: %2").arg(path, file.errorString()),
                            LML_ROUTINE, 0);
        terminateScene();
        return;
    }
    // loadScene clears the options once more, so a new project also takes its settings from the
    // file, as an existing one does.
    loadScene(path, flag);
}

int CObjectManager::loadScene(QString path, bool flag)
{
    // Set before the import, so that objects registering for post-scene updates are queued instead
    // of being called at once.
    setLoadState(LS_LOADING);
    if (!path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    clearProjectOptions();
    // Entries left from an earlier load could point to objects that no longer exist.
    m_postSceneList.clear();
    if (m_shell)
        m_shell->updateLoadProgress(-1.0f, QStringLiteral("Loading......"));

    CSceneSerializer serializer(getBase());
    const int result = serializer.importData(path, flag);
    // Success leaves the state at LS_LOADING; LS_LOADED is set in afterLoadScene. Only a failure
    // is settled here.
    if (result != SCF_SUCCESS) {
        if (m_shell)
            m_shell->updateLoadProgress(-1.0f, QStringLiteral("Please load a project file......"));
        setLoadState(LS_NONE);
    }
    return result;
}

bool CObjectManager::afterLoadScene()
{
    addToRecentFiles(QFileInfo(m_projectOptions.projectDirectory + QLatin1Char('/') + m_projectOptions.projectName
                               + QLatin1String(".vesk")).absoluteFilePath());

    // A project that brought no viewport gets a black one under a fixed id.
    if (!m_viewport) {
        PropertyValueMap values;
        values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(QStringLiteral("Viewport"))));
        values.insert(QStringLiteral("colour"), SPropertyValue(PT_COLOR, CAny(QColor(0, 0, 0, 255))));
        values.insert(QStringLiteral("index"), SPropertyValue(PT_INT, CAny(1)));
        values.insert(QStringLiteral("object_id"), SPropertyValue(PT_UNSIGNED_INT, CAny(DefaultViewportId)));
        values.insert(QStringLiteral("camera::position"), SPropertyValue(PT_VECTOR3, CAny(QVector3D(0, 10, 0))));
        // The viewport factory makes a new viewport the current one.
        createObject(nullptr, QStringLiteral("Viewport"), values, false, false);
    }

    if (m_shell)
        m_shell->updateLoadProgress(70.0f, QStringLiteral("Loading Objects..."));
    if (m_root) {
        // The root is loaded before its children, so they find their parent ready.
        m_root->load(true);
        m_root->loadAllChildren(false);
    }

    if (m_shell)
        m_shell->updateLoadProgress(80.0f, QStringLiteral("Apply postscene update..."));
    // Runs after the objects are loaded but still under LS_LOADING, so a registration made by a
    // callback joins the queue being emptied.
    runPostSceneUpdates();

    // Filled after the callbacks, so the tree also shows what they added or removed.
    fillTreeView();
    if (m_shell)
        m_shell->updateLoadProgress(100.0f, QStringLiteral("Load project successfully!"));

    // Ints, as the constructor makes them: the type of the "layer" property.
    m_layerOptions.clear();
    // The value of an option is its index in layerNames. All LayerCount slots are offered,
    // whatever layerCount says.
    for (int i = 0; i < SProjectOptions::LayerCount; ++i)
        m_layerOptions.append(SPropertyOption(m_projectOptions.layerNames[i], CAny(i)));

    setLoadState(LS_LOADED);
    // Comes last, because the steps above may mark the scene as modified; a project just loaded
    // should not ask to be saved.
    setSceneModified(false);
    return true;
}

bool CObjectManager::saveScene(bool saveAs)
{
    // A scene assembled without a load or a new scene has no bound count:
    // setObjectCount stores nothing then, and the file holds no count, which
    // its reader takes as "no progress steps per object".
    setObjectCount(m_objectsByName.size());
    CSceneSerializer serializer(getBase());
    return serializer.exportData(saveAs) == SCF_SUCCESS;
}

bool CObjectManager::terminateScene()
{
    // With no scene there is nothing to end, and true lets newScene or an import go on.
    if (getLoadState() == LS_NONE)
        return true;
    if (m_sceneModified && m_shell) {
        // Asked before anything is taken down, so Cancel returns with the scene whole. Callers
        // must check the result and stop on false.
        const EDialogResult answer =
            m_shell->displayMessageDialog(QStringLiteral("Save current project?"), DT_YES_NO_CANCEL);
        if (answer == DR_YES)
            saveScene(false);
        else if (answer == DR_CANCEL)
            return false;
    }
    // Set before the objects go, so a call to getSelection during the clearing does not make a new
    // selection object.
    setLoadState(LS_NONE);
    // The properties view lets go of its object before clearObjects runs, so it is not left
    // showing one that has been removed.
    if (m_shell)
        m_shell->presentPropertiesView(nullptr);
    clearObjects();
    if (m_shell)
        m_shell->clearTreeItems();

    // A fresh root, as the constructor makes it.
    if (CBaseObjectFactory* factory = getObjectFactory(QStringLiteral("Base"))) {
        PropertyValueMap values;
        values.insert(QStringLiteral("object_id"), SPropertyValue(PT_UNSIGNED_INT, CAny(RootObjectId)));
        // Made directly by the factory and not by the manager's createObject, so the entry in the
        // id index is added by hand.
        m_root = factory->createObject(nullptr, values);
        if (m_root)
            m_objectsById.insert(RootObjectId, m_root);
    }
    return true;
}

// Project options.

void CObjectManager::clearProjectOptions()
{
    m_objectCountCell = nullptr; // its entry goes with the parameters
    m_projectOptions.newProject = false;
    m_projectOptions.hostText.clear();
    m_projectOptions.projectDirectory.clear();
    m_projectOptions.projectName.clear();
    m_projectOptions.parameters.clear();
    m_projectOptions.resourceDirectories.clear();
    for (int i = 0; i < SProjectOptions::LayerCount; ++i) {
        m_projectOptions.layerNames[i] = layerDefaultName(i);
        m_projectOptions.layerVisible[i] = true;
    }
    // The same value loadProjectOptions takes when the LayerCount element has no "value".
    m_projectOptions.layerCount = 1;
}

// Points m_objectCountCell at the int inside the parameter map, so the count can be changed in
// place. The pointer holds only as long as that entry does: after the map is assigned or refilled,
// this has to run again.
void CObjectManager::bindParametersFromOptions()
{
    // The non-const find makes the map this manager's own before the cell
    // points into it.
    auto it = m_projectOptions.parameters.find(ObjectCountParameter);
    // A missing count starts at 0 and a proper int is kept. One of another type goes through text:
    // an unsigned 12 becomes "12" and then the int 12, while the string "many" becomes 0.
    if (it == m_projectOptions.parameters.end()) {
        it = m_projectOptions.parameters.insert(ObjectCountParameter,
                                                makeValueFromString(QStringLiteral("0"), PT_INT));
    } else if (it.value().type != PT_INT || !any_cast<int>(&it.value().value)) {
        // A count stored with another type is read through its text.
        it.value() = makeValueFromString(getValueString(it.value()), PT_INT);
    }
    // The held int is not const; only CAny's accessor is.
    m_objectCountCell = const_cast<int*>(any_cast<int>(&it.value().value));
}

bool CObjectManager::loadProjectOptions(QDomElement element)
{
    // An element without children returns before the count is bound, so m_objectCountCell keeps
    // what it had, which is null after clearProjectOptions.
    if (element.firstChildElement().isNull())
        return false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        // The results of the part readers are not looked at, and an unknown tag is passed over, so
        // one bad part does not stop the others from being read.
        if (tag == QLatin1String("ResourceDirectories")) {
            optionsReadDirectories(child);
        } else if (tag == QLatin1String("ObjectDirectories")) {
            optionsReadObjectDirectories(child);
        } else if (tag == QLatin1String("Layers")) {
            optionsReadLayers(child);
        } else if (tag == QLatin1String("LayerCount")) {
            m_projectOptions.layerCount = child.attribute(QStringLiteral("value"), QStringLiteral("1")).toInt();
        } else if (tag == QLatin1String("Parameter")) {
            const QString name = child.attribute(QStringLiteral("name"));
            if (!name.isEmpty())
                m_projectOptions.parameters.insert(
                    name, makeValueFromString(child.attribute(QStringLiteral("value")),
                                              ProjectFile::propertyType(child.attribute(QStringLiteral("type")).toInt())));
        }
    }
    // Must follow the loop, since a Parameter element may have brought the stored count or
    // replaced the entry the pointer referred to.
    bindParametersFromOptions();
    return true;
}

bool CObjectManager::optionsReadDirectories(QDomElement element)
{
    if (element.firstChildElement().isNull())
        return false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The type becomes a three-character prefix, which writeProjectOptions and
        // adjustUserResourceDirectories split off again. Type Zip with the value "data\a.zip" is
        // kept as "ZP:data/a.zip".
        const QString type = child.attribute(QStringLiteral("type"));
        QString entry;
        if (type == QLatin1String("FileSystem"))
            entry = QStringLiteral("FS:");
        else if (type == QLatin1String("Zip"))
            entry = QStringLiteral("ZP:");
        else
            return false; // the entries before it stay
        entry += child.attribute(QStringLiteral("value"));
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_projectOptions.resourceDirectories.append(entry);
    }
    return true;
}

bool CObjectManager::optionsReadObjectDirectories(QDomElement element)
{
    if (element.firstChildElement().isNull())
        return false;
    // The tag name itself is the key, which is why writeProjectOptions tests each key before it
    // uses it as an element name.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        m_projectOptions.objectDirectories.insert(child.tagName(), child.attribute(QStringLiteral("value")));
    return true;
}

bool CObjectManager::optionsReadLayers(QDomElement element)
{
    if (element.firstChildElement().isNull())
        return false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const int index = child.attribute(QStringLiteral("id")).toInt();
        // The id indexes fixed arrays, so numbers outside 0 to LayerCount - 1 are skipped. Layers
        // the file does not list keep their present name and visibility.
        if (index < 0 || index >= SProjectOptions::LayerCount)
            continue;
        m_projectOptions.layerNames[index] = child.attribute(QStringLiteral("name"));
        m_projectOptions.layerVisible[index] = child.attribute(QStringLiteral("visible")).toInt() != 0;
    }
    return true;
}

void CObjectManager::writeProjectOptions(QTextStream& stream, bool)
{
    using ProjectFile::elementLine;
    const SProjectOptions& o = m_projectOptions;
    stream << "  <Project>\n";

    stream << "    <ResourceDirectories>\n";
    for (const QString& entry : o.resourceDirectories) {
        // "FS:textures" is split into the prefix "FS:" and the path "textures".
        const QString prefix = entry.left(3);
        const QString type = prefix == QLatin1String("FS:") ? QStringLiteral("FileSystem")
            : prefix == QLatin1String("ZP:")                ? QStringLiteral("Zip")
                                                            : QStringLiteral("Unknown");
        stream << elementLine(6, QStringLiteral("Directory"),
                              {{QStringLiteral("type"), type}, {QStringLiteral("value"), entry.mid(3)}});
    }
    stream << "    </ResourceDirectories>\n";

    stream << "    <ObjectDirectories>\n";
    for (auto it = o.objectDirectories.cbegin(); it != o.objectDirectories.cend(); ++it) {
        if (!ProjectFile::isElementName(it.key())) {
            // Written, it would leave the whole file unreadable.
            if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
                log->logMessage(QStringLiteral("The object directory name \"%1\" is not a valid element name; "
                                               "not written").arg(it.key()), LML_WARNING, 0);
            continue;
        }
        stream << elementLine(6, it.key(), {{QStringLiteral("value"), it.value()}});
    }
    stream << "    </ObjectDirectories>\n";

    stream << "    <Layers>\n";
    // All slots are written, also those beyond layerCount, so their names and visibility survive a
    // save.
    for (int i = 0; i < SProjectOptions::LayerCount; ++i)
        stream << elementLine(6, QStringLiteral("Layer"),
                              {{QStringLiteral("id"), QString::number(i)},
                               {QStringLiteral("name"), o.layerNames[i]},
                               {QStringLiteral("visible"), o.layerVisible[i] ? QStringLiteral("1") : QStringLiteral("0")}});
    stream << "    </Layers>\n";

    stream << elementLine(4, QStringLiteral("LayerCount"), {{QStringLiteral("value"), QString::number(o.layerCount)}});
    // The type number goes beside the text so that loadProjectOptions can rebuild the value with
    // the same type.
    for (auto it = o.parameters.cbegin(); it != o.parameters.cend(); ++it)
        stream << elementLine(4, QStringLiteral("Parameter"),
                              {{QStringLiteral("name"), it.key()},
                               {QStringLiteral("type"), QString::number(it.value().type)},
                               {QStringLiteral("value"), getValueString(it.value())}});
    stream << "  </Project>\n";
}

void CObjectManager::adjustUserResourceDirectories(QString previousDirectory)
{
    for (QString& entry : m_projectOptions.resourceDirectories) {
        const QString prefix = entry.left(3);
        QString path = entry.mid(3);
        // Skips paths with a single leading dot, such as "./data" but also ".cache"; "../data"
        // goes on.
        if (path.startsWith(QLatin1Char('.')) && !(path.size() > 1 && path.at(1) == QLatin1Char('.')))
            continue;
        // Such a path is relative to the former project directory. Without that directory in
        // front, QDir would resolve it against the working directory of the process.
        if (path.startsWith(QLatin1String("..")))
            path = previousDirectory + QLatin1Char('/') + path;
        // The project directory as seen from the resource directory.
        entry = prefix + QDir(path).relativeFilePath(m_projectOptions.projectDirectory);
    }
}

// Layers and recent files.

void CObjectManager::toggleLayerVisibility(int layer)
{
    // The number indexes a fixed array, so one out of range is ignored.
    if (layer >= 0 && layer < SProjectOptions::LayerCount)
        m_projectOptions.layerVisible[layer] = !m_projectOptions.layerVisible[layer];
}

void CObjectManager::initRecentFiles(QVector<QString>& files) { m_recentFiles = files; }

void CObjectManager::addToRecentFiles(const QString& file)
{
    if (file.isEmpty())
        return;
    // Removing the file first moves it to the front instead of listing it twice: adding B to A, B,
    // C gives B, A, C. The comparison is by exact text, and the list is not shortened here.
    m_recentFiles.removeAll(file);
    m_recentFiles.prepend(file);
}

void CObjectManager::getRecentFiles(QVector<QString>& files) { files = m_recentFiles; }

// Serializers of plug-ins.

void CObjectManager::registerSerializer(IPlugin* plugin, CBaseSerializer* serializer)
{
    // The first serializer to claim a type string keeps it; later ones are dropped without a
    // message.
    if (!serializer || m_serializers.contains(serializer->getTypeString()))
        return;
    // The plug-in must already be among the base's installed ones when it registers, or the call
    // does nothing.
    if (!plugin || !getBase() || !getBase()->getInstalledPlugins().contains(plugin))
        return;
    // The id is the number registered so far, read before the insert: 0 for the first, 1 for the
    // second. The ids stay distinct only while no entry is removed.
    serializer->setTypeID(static_cast<unsigned int>(m_serializers.size()));
    m_serializers.insert(serializer->getTypeString(), serializer);
}

void CObjectManager::getSerializerList(QStringList& list)
{
    list = m_serializers.keys();
    list.sort();
}

void CObjectManager::getExportSerializerList(QStringList& list)
{
    list.clear();
    for (auto it = m_serializers.cbegin(); it != m_serializers.cend(); ++it) {
        // Asked anew on each call, so a serializer may change its answer between calls.
        if (it.value()->canExport())
            list << it.key();
    }
    list.sort();
}

void CObjectManager::getImportSerializerList(QStringList& list)
{
    list.clear();
    for (auto it = m_serializers.cbegin(); it != m_serializers.cend(); ++it) {
        if (it.value()->canImport())
            list << it.key();
    }
    list.sort();
}

bool CObjectManager::triggerImportSerializer(QString name)
{
    CBaseSerializer* serializer = m_serializers.value(name, nullptr);
    if (!serializer || !serializer->canImport())
        return false;
    // Only a serializer that needs an empty scene ends the present one. If the user cancels there,
    // the import stops before the load state changes.
    if (serializer->requiresTerminateScene() && !terminateScene())
        return false;
    setLoadState(LS_LOADING);
    // As in loadScene, success leaves LS_LOADING in place, and afterLoadScene is the method that
    // moves on to LS_LOADED.
    if (serializer->importData(QString(), false) == SCF_SUCCESS)
        return true;
    setLoadState(LS_NONE);
    return false;
}

bool CObjectManager::triggerExportSerializer(QString name)
{
    CBaseSerializer* serializer = m_serializers.value(name, nullptr);
    // An unknown name or a serializer that cannot export ends the test early, so exportData is not
    // called.
    return serializer && serializer->canExport() && serializer->exportData(false) == SCF_SUCCESS;
}

} // namespace Vesk
