#pragma once

// What every pipeline node shares (the 24 node classes derive from it):
//
// - the entity-name properties: `source_name` in every node, `target_name` in
//   all but two, and a second source in three (blend, tone-mapping, save);
//   each names an image entity (object type 14);
// - change handlers in two forms: the plain form runs the node, the forcing
//   form first announces the value again with forceValue; both accept;
// - the run (work): enable check; reset of the error; lookup of the
//   entities; the node's processing (process, overridden by each node);
//   the base work chain;
// - failure reporting (AlgorithmErrors.h) and the context-object list.
//
// A node's own class adds its value properties in createProperties, its
// accessors, and its processing in process(). Nodes are made only by their
// factories (CAlgorithmNodeFactory).
//
// Not thread-safe: a node is used by the thread that uses its engine
// instance, and a change handler runs the node in the thread that changed
// the property.

#include "algorithms/AlgorithmErrors.h"
#include "core/CNode.h"
#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CImageEntity;

class VESK_EXPORT CAlgorithmNode : public CNode {
public:
    // The run: returns at once when enable_work is false (nothing runs, not
    // even the work chain). Otherwise clears last_error_code and
    // last_error_msg, finds the entities, and, when every entity the node
    // needs is there, calls process(); a missing entity skips the processing
    // without a message. Then the base work chain runs with `flag`, unless
    // the processing said otherwise.
    void work(bool flag) override;
    // True at once when loaded; otherwise loads the parent first.
    bool load(bool flag) override;
    // Unloads the children and clears loaded, when loaded. Always true.
    bool unload() override;
    void prepareBeforePresentProperties() override;
    // The output entity (kind 2, "output image entity"), then the input
    // entity (kind 1, "input image entity"), each only when its name names an
    // object of type 14. Always returns false; callers read the list.
    bool getContextObjectList(QVector<SContextObject>& list) override;

    // `source_name`, through setValue: a changed name runs the node.
    void setSourceEntityName(QString name);
    QString getSourceEntityName();

protected:
    CAlgorithmNode(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmNode() override;

    // The entities a node's processing cannot do without.
    enum EEntityNeed { NeedNone = 0, NeedSource = 1, NeedTarget = 2, NeedSecond = 4 };

    // The entities of one run; null when the name names no image entity or
    // the node has no such property.
    struct SEntities {
        CImageEntity* source = nullptr;
        CImageEntity* target = nullptr;
        CImageEntity* second = nullptr; // blend_name, merge_result_name or merge_name
    };

    // A combination of EEntityNeed; NeedNone for the nodes that only record
    // values in the adjustment context.
    virtual int neededEntities() const;
    // The node's own processing. Returns whether the base work chain runs
    // afterwards (a node that reports a missing picture usually returns
    // false). The frame's version does nothing and returns true.
    virtual bool process(const SEntities& entities);

    // The text of a missing source picture, with %1 for the entity name.
    virtual QString missingSourceText() const;
    // The untranslated text logged when a target picture has another size
    // than the source's; null when the node logs none. Mark the literal with
    // QT_TRANSLATE_NOOP("Algorithm", ...).
    virtual const char* mismatchText() const;

    // `target_name`; exported by the classes that have it (a `using` in
    // their public part).
    void setTargetEntityName(QString name);
    QString getTargetEntityName();

    // Makers of the entity-name properties, for createProperties in the
    // order of the node's declaration. Null when the factory lacks the
    // definition.
    TProperty<QString>* createSourceNameProperty();
    TProperty<QString>* createTargetNameProperty();
    // blend_name, merge_result_name or merge_name, with its own handler.
    TProperty<QString>* createSecondNameProperty(const char* name, const TPropertySetter<QString>& setter);

    // The plain change handlers of the two common entity names.
    bool _setSourceEntityName(IPropertyBase* property, const QString& value);
    bool _setTargetEntityName(IPropertyBase* property, const QString& value);

    // The two forms of a change handler. Plain: run the node, accept.
    bool runAfterChange();
    // Forcing: announce the value again (its previous value becomes the new
    // value), run the node, accept.
    template <typename T> bool forceAndRun(TProperty<T>* property, const T& value)
    {
        if (property)
            property->forceValue(value);
        work(true);
        return true;
    }

    // The image entity (object type 14) that the property's value names;
    // null for a null property, "NONE" or a name of no image entity.
    CImageEntity* findEntity(const TProperty<QString>* nameProperty) const;

    // Sets the code and the message and logs the message at level 1 on
    // channel 0 (empty module name).
    void reportFailure(int code, const QString& message);
    // AE_MISSING_IMAGE with `text`, its %1 replaced by `entityName`.
    void reportMissingImage(const QString& text, const QString& entityName);
    // AE_MISSING_IMAGE with missingSourceText() and the value of source_name.
    void reportMissingSource();
    // Logs mismatchText(), translated in the context "Algorithm", at level 2
    // on channel 0; nothing when the node has none.
    void logSizeMismatch() const;
    // Makes the target's first picture fit the source's first picture: when
    // it is missing or of another width or height it is re-created with the
    // source's size and the given depth code and channel count (a different
    // size is logged with logSizeMismatch first). False when the picture
    // cannot be made: AE_UNUSABLE_IMAGE when the target holds several
    // pictures (they keep one size), else AE_OUT_OF_MEMORY. The source must
    // hold a picture.
    bool prepareTarget(CImageEntity* source, CImageEntity* target, int depth, int channels);
    // The same with the source's depth and channel count.
    bool prepareTarget(CImageEntity* source, CImageEntity* target);

    // Appends (kind, object, text) when the property's value names an object
    // of type 14.
    void appendContextObject(QVector<SContextObject>& list, int kind, const TProperty<QString>* nameProperty,
                             const QString& text) const;

    TProperty<QString>* m_sourceName = nullptr; // owned by the property set
    TProperty<QString>* m_targetName = nullptr;
    TProperty<QString>* m_secondName = nullptr;

private:
    // True from the enable check to the end of the chain: a handler or a
    // chain that comes back to the node while it runs does not start it
    // again.
    bool m_running = false;
};

} // namespace Vesk
