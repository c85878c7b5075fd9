/*
 * Calls registered objects on each tick and after a load, keeps the selection, mirrors the object
 * tree into the host, forwards drag events and copies pictures into image entities. The load state
 * steers much of this: post-scene work waits in a queue until LS_LOADED, no selection object is
 * made under LS_NONE, and a drag can enter only a loaded scene. A drag is followed across calls
 * through m_dragWidget, set on enter and cleared on leave or drop. The shell, base and log may be
 * absent; the tree and the warnings are then skipped.
 */
#include "scene/CObjectManager.h"

#include "core/CBaseObject.h"
#include "core/CMultiSel.h"
#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CShellSystem.h"
#include "scene/IDragDropHandler.h"
#include "scene/CImageEntity.h"

// The object manager's services beside its registry: the update lists, the
// selection, the host's tree, drag and drop, and pixels pushed into image
// entities.

namespace Vesk {

// Updates.

void CObjectManager::registerForUpdates(CBaseObject* object)
{
    if (object)
        m_updateList.insert(object->getName(), object);
}

void CObjectManager::unregisterForUpdates(CBaseObject* object)
{
    if (!object)
        return;
    // By pointer as well: the object may have been renamed since.
    for (auto it = m_updateList.begin(); it != m_updateList.end();) {
        // erase already returns the entry after the removed one, so the iterator is advanced by
        // hand only when nothing was erased.
        if (it.value() == object)
            it = m_updateList.erase(it);
        else
            ++it;
    }
}

bool CObjectManager::updateObject(float time)
{
    m_updateTime->setValue(time);
    bool result = false;
    // A snapshot: an update may unregister itself or others, or destroy
    // objects; each entry is checked again before its call.
    const QList<QString> names = m_updateList.keys();
    // Taken with no change to the list in between, keys and values come in the same order, so
    // index i pairs a name with its object.
    const QList<CBaseObject*> objects = m_updateList.values();
    for (int i = 0; i < names.size(); ++i) {
        CBaseObject* object = objects.at(i);
        // The pointer is only compared here, not followed. A name since removed gives null and a
        // name since taken over gives another object; both skip the entry. An object destroyed
        // during the loop must therefore have left the list first.
        if (m_updateList.value(names.at(i)) != object)
            continue;
        // The call stands left of the ||, so each object is updated even after an earlier one
        // returned true.
        result = object->update(time) || result;
    }
    changeSceneModified(result);
    return result;
}

void CObjectManager::registerForPostSceneUpdates(CBaseObject* object)
{
    if (!object)
        return;
    if (getLoadState() != LS_LOADED) {
        // Queued once: a second registration must not run it twice.
        if (!m_postSceneList.contains(object))
            m_postSceneList.append(object);
        return;
    }
    object->onPostSceneUpdate();
}

void CObjectManager::runPostSceneUpdates()
{
    // Each entry leaves the queue before its call, so during a load a callback may register more
    // objects, itself included, and this loop runs them too.
    while (!m_postSceneList.isEmpty()) {
        CBaseObject* object = m_postSceneList.takeFirst();
        object->onPostSceneUpdate();
    }
}

// Selection.

CMultiSel* CObjectManager::getSelection()
{
    // Made on first demand. If the cast or the creation fails the member stays null, and the next
    // call tries again.
    if (!m_selection && getLoadState() != LS_NONE) {
        PropertyValueMap values;
        m_selection = dynamic_cast<CMultiSel*>(
            createObject(nullptr, QStringLiteral("Multi Selection"), values, false, false));
        m_sceneModified = false;
    }
    return m_selection;
}

CBaseObject* CObjectManager::getSelected()
{
    // Reads the member rather than calling getSelection, so asking for the selected object does
    // not create the selection.
    if (!m_selection || m_selection->isEmpty())
        return nullptr;
    return m_selection->getAsSingle();
}

void CObjectManager::setSelected(CBaseObject* object)
{
    if (!m_selection)
        return;
    // An object is added to what is already selected; null is the way to empty the selection.
    if (object) {
        m_selection->add(object);
        return;
    }
    // The selection object's own "selected" is always false, so setting it
    // false would change nothing: clear the selection itself.
    m_selection->setSelection(static_cast<CBaseObject*>(nullptr));
}

// The host's tree.

void CObjectManager::fillTreeView()
{
    if (!m_shell || !m_root)
        return;
    m_shell->clearTreeItems();
    m_root->setSceneTreeItemHandle(m_shell->createTreeRoot(m_projectOptions.projectName));
    recurseFillTreeView(m_root);
}

void CObjectManager::recurseFillTreeView(CBaseObject* parent)
{
    if (!m_shell || !parent)
        return;
    for (CBaseObject* child : parent->getChildren().values()) {
        // A child refused here takes its whole subtree out of the tree, since the recursion below
        // is skipped as well.
        if (child->getObjectType() >= static_cast<unsigned int>(TypeTableCount) || !child->canBeAddedToTreeItem())
            continue;
        m_shell->insertTreeItem(parent, child, static_cast<int>(child->getTypeID()), child->getTextColourInt());
        recurseFillTreeView(child);
    }
}

// Drag and drop.

void CObjectManager::registerDragDropHandler(void* widget, IDragDropHandler* handler)
{
    m_dragDropHandlers.insert(widget, handler);
}

void CObjectManager::unregisterDragDropHandler(void* widget, IDragDropHandler*)
{
    m_dragDropHandlers.remove(widget);
    if (m_dragWidget == widget)
        m_dragWidget = nullptr;
}

bool CObjectManager::onDragEnter(void* widget)
{
    if (getLoadState() != LS_LOADED)
        return false;
    IDragDropHandler* handler = m_dragDropHandlers.value(widget, nullptr);
    if (!handler)
        return false;
    // Remembered because onDragLeave is given no widget. It is set even when the handler turns the
    // drag down.
    m_dragWidget = widget;
    return handler->onDragEnter();
}

bool CObjectManager::onDragMove(void* widget, unsigned int keys, QPoint position)
{
    IDragDropHandler* handler = m_dragDropHandlers.value(widget, nullptr);
    return handler ? handler->onDragMove(keys, position) : true;
}

void CObjectManager::onDragLeave()
{
    if (IDragDropHandler* handler = m_dragDropHandlers.value(m_dragWidget, nullptr))
        handler->onDragLeave();
    m_dragWidget = nullptr;
}

void CObjectManager::onDragDropped(void* widget, QPoint position)
{
    if (IDragDropHandler* handler = m_dragDropHandlers.value(widget, nullptr))
        handler->onDragDropped(position);
    m_dragWidget = nullptr;
}

// Image entities pushed from a host.

namespace {

void logWarning(CObjectManager* manager, const QString& text)
{
    if (CLog* log = manager->getBase() ? manager->getBase()->getLog() : nullptr)
        log->logMessage(text, LML_WARNING, 0);
}

CImageEntity* findEntity(CObjectManager* manager, const QString& name)
{
    // A missing object and one of another class both come out of the cast as null and give the
    // same warning.
    CImageEntity* entity = dynamic_cast<CImageEntity*>(manager->findObject(name, 0));
    if (!entity)
        logWarning(manager, QStringLiteral("Can not find image entity:%1").arg(name));
    return entity;
}

} // namespace

CImageEntity* CObjectManager::updateEntity(int width, int height, int depth, const QString& name,
                                           const char* pixels)
{
    CImageEntity* entity = findEntity(this, name);
    if (!entity)
        return nullptr;
    if (!pixels) {
        logWarning(this, QStringLiteral("No pixels for image entity:%1").arg(name));
        return nullptr;
    }
    // The present picture is reused only if size, depth and three channels all match. A 640 x 480
    // push onto a four-channel 640 x 480 picture makes a new one.
    const bool fits = entity->getImage(0) && entity->getWidth() == width && entity->getHeight() == height
        && entity->getDepth() == depth && entity->getChannelCount() == 3;
    // A picture that cannot be made must not receive the pixels: the copy
    // takes the size of whatever picture is there.
    if (!fits && !entity->createImage(width, height, depth, 3, 0)) {
        logWarning(this, QStringLiteral("Can not make a %1 x %2 picture of depth %3 for image entity:%4")
                             .arg(width).arg(height).arg(depth).arg(name));
        return nullptr;
    }
    // No length is passed along, so the caller's buffer must hold width x height x 3 values: 24
    // for a 4 x 2 picture.
    entity->setBuffer(reinterpret_cast<const unsigned char*>(pixels), 0);
    return entity;
}

CImageEntity* CObjectManager::updateEntity(int width, int height, const QString& name, CImageEntity* source)
{
    CImageEntity* entity = findEntity(this, name);
    if (!entity)
        return nullptr;
    if (!source) {
        logWarning(this, QStringLiteral("No source for image entity:%1").arg(name));
        return nullptr;
    }
    if (!entity->getImage(0))
        entity->createImage(1, 1, CImageEntity::DepthU8, 3, 0);
    const cv::Mat resized = source->resizeImage(width, height, 0);
    // A failure is only logged and the entity is still returned, so a non-null result does not
    // tell the caller that the picture changed.
    if (resized.empty() || !entity->setImage(resized, 0))
        logWarning(this, QStringLiteral("Can not resize the source into image entity:%1").arg(name));
    return entity;
}

} // namespace Vesk
