#pragma once

// One property of an engine object, whatever its value type: its definition,
// its change signal, an optional link through which it follows another
// property, and the conversions to and from CAny that let value maps, project
// files and the console handle properties without knowing their types.
//
// Properties are never copied; the property set that holds one destroys it.
// Not thread-safe: a property is used by the thread that runs its instance.

#include "core/CAny.h"
#include "core/CPropertyDef.h"
#include "core/CSignal.h"
#include "core/CSignalConnection.h"
#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class VESK_EXPORT IPropertyBase {
public:
    IPropertyBase(CPropertyDef* definition, unsigned int tag);
    virtual ~IPropertyBase();

    IPropertyBase(const IPropertyBase&) = delete;
    IPropertyBase& operator=(const IPropertyBase&) = delete;

    virtual CAny getAnyValue() const = 0;
    // Sets the value held by `value` as the typed setValue would; a value of
    // another type arrives as the type's default after a bad-cast report.
    virtual void setAnyValue(CAny value) = 0;
    virtual CAny getPreviousAnyValue() const = 0;
    // The text of the first option whose value equals the current one.
    virtual QString getOptionText() const = 0;
    // Sets the value of the first option with exactly this text.
    virtual void setOptionText(const QString& text) = 0;
    // Follows `source` (of the same value type) from now on; null ends a link.
    virtual void linkTo(IPropertyBase* source) = 0;

    const QString& getName() const;
    EPropertyType getType() const;
    const CPropertyDef* getDefinition() const { return m_definition; }
    void setDefinition(CPropertyDef* definition) { m_definition = definition; }
    unsigned int getTag() const { return m_tag; }

    // Counted, never acted upon: the property set owns its properties.
    void _addRef() { ++m_useCount; }
    void _release() { --m_useCount; }
    int getUseCount() const { return m_useCount; }

    // Appends `function` to the change signal; the handle refers to the new
    // record (a record it held before is disconnected).
    void connect(CSignalFunction function, CSignalConnection& connection);
    void connect(CSignalFunction function, CSignalScopedConnection& connection);

    // The property this one follows, or null.
    const IPropertyBase* getLinkSource() const;

    // Diagnostics and tests: listed records of the change signal.
    int getSignalSlotCount() const { return m_signal.getSlotCount(); }

protected:
    IPropertyBase();

    void announce(const CAny& value) { m_signal.emitSignal(this, value); }
    // Ends the link, if any: its record is disconnected.
    void endLink();
    // Connects this property to `source` as its follower. Refuses (with a
    // warning) a link that would close a cycle: a cycle would never settle.
    bool beginLink(IPropertyBase* source, SignalFunction receiver);

    CPropertyDef* m_definition = nullptr;
    unsigned int m_tag = 0;
    CSignal m_signal;
    CSignalScopedConnection m_link;
    int m_useCount = 1;

private:
    IPropertyBase* m_linkSource = nullptr; // valid while m_link is connected
};

} // namespace Vesk
