#pragma once

// The engine's interface to its host: tree and property views, file and
// message dialogs, progress, the mouse and widget refreshes. Every operation
// does nothing and answers a neutral value, so a host overrides only what it
// offers. The host creates it before CBase::initialise and deletes it after
// the instance is released; the engine never deletes it. The object model
// sees only its tree and property views (core/ISceneTree.h).
// Called from the thread that uses its engine instance.

#include "core/CVeskElement.h"
#include "core/ISceneTree.h"
#include "core/VeskExport.h"
#include "scene/ICmdTarget.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector2D>
#include <QVector>

namespace Vesk {

class CBase;
class CBaseObject;
struct SProjectOptions;

// What kind of question a message dialog asks.
enum EDialogType {
    DT_NOTICE = 0,
    DT_YES_NO = 1,
    DT_YES_NO_CANCEL = 2
};

// The answer to a dialog. The default host answers DR_NO to every question.
enum EDialogResult {
    DR_YES = 0,
    DR_NO = 1,
    DR_CANCEL = 2
};

class VESK_EXPORT CShellSystem : public ICmdTarget, public CVeskElement, public ISceneTree {
public:
    explicit CShellSystem(CBase* base);
    ~CShellSystem() override;

    QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                       bool* continueDispatch, QVariant userValue) override;

    virtual bool isDummySystem();
    // Asks the host to refresh the widget that shows the named image entity.
    virtual void updateWidget(QString entityName, int flag);
    virtual bool fileExists(const QString& path);
    virtual bool copyFileV1(QString from, QString to);
    virtual bool copyFilesEx(QString from, QString to);
    virtual bool makeDirectory(QString path);
    virtual QString getProjectsDirectory();
    virtual void delFile(const QString& path);
    virtual void renameFile(const QString& from, const QString& to);
    virtual void getFileList(QString path, QVector<QString>& list);
    virtual QString displayDirectorySelector(QString start);
    virtual QString displayOpenDialog(QString title, QVector<QString> extensions);
    virtual EDialogResult displayNewSceneDialog(QString title, SProjectOptions& options);
    virtual QString displaySaveDialog(QString title, QVector<QString> extensions);
    virtual EDialogResult displayMessageDialog(QString text, EDialogType type);
    virtual bool displayCustomDialog(QMap<QString, QString>& fields);
    virtual void updateLoadProgress(float percent, QString text);
    virtual bool hasTreeView();
    virtual bool hasPropertiesView();
    void presentPropertiesView(CBaseObject* object) override;
    void presentContextObjectView(CBaseObject* object) override;
    virtual CBaseObject* getContextParentObject();
    virtual void setContextObjectItem(CBaseObject* object);
    void selectTreeItem(CBaseObject* object) override;
    virtual void insertTreeItem(CBaseObject* parent, CBaseObject* object, int typeId, unsigned int colour);
    // Moves the tree item `item` under `parentItem` (null: the top level).
    void* moveTreeItem(void* parentItem, void* item) override;
    void moveLayerTreeItem(int layer, CBaseObject* object) override;
    void setTreeItemText(CBaseObject* object, QString text) override;
    virtual void deleteTreeItem(CBaseObject* object);
    virtual void* createTreeRoot(QString name);
    void setTreeItemColour(CBaseObject* object, unsigned int colour) override;
    virtual void clearTreeItems();
    virtual void setMouseCursor(unsigned int cursor);
    virtual void setMousePosition(QVector2D position);
    virtual void showMouseCursor(bool show);
    virtual bool displayProgressDialog(const QString& label, const QString& cancelText, int minimum, int maximum);
    virtual bool isProgressDialogCanceled();
    virtual bool setProgressDialogValue(int value);
    virtual bool closeProgressDialog();
    virtual QString displaySelectResDialog(QString start);
};

} // namespace Vesk
