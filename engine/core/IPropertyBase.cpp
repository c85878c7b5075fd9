/*
 * Reads a property's name and type from its definition and joins properties through their change
 * signals. A link is an ordinary connection in the source's signal plus a remembered source
 * pointer. beginLink follows those pointers up the chain to keep it free of cycles.
 */
#include "core/IPropertyBase.h"

#include <QtGlobal>

namespace Vesk {

IPropertyBase::IPropertyBase() = default;

IPropertyBase::IPropertyBase(CPropertyDef* definition, unsigned int tag)
    : m_definition(definition)
    , m_tag(tag)
{
}

IPropertyBase::~IPropertyBase() = default;

const QString& IPropertyBase::getName() const
{
    static const QString none;
    return m_definition ? m_definition->getName() : none;
}

EPropertyType IPropertyBase::getType() const
{
    // PT_COUNT stands for "no type" while there is no definition.
    return m_definition ? m_definition->getType() : PT_COUNT;
}

void IPropertyBase::connect(CSignalFunction function, CSignalConnection& connection)
{
    connection.attach(m_signal.append(function));
}

void IPropertyBase::connect(CSignalFunction function, CSignalScopedConnection& connection)
{
    connection.attach(m_signal.append(function));
}

const IPropertyBase* IPropertyBase::getLinkSource() const
{
    // The record outlives a destroyed source and is then disconnected, so the
    // pointer is only read while the link still stands.
    return m_link.isConnected() ? m_linkSource : nullptr;
}

void IPropertyBase::endLink()
{
    m_link.disconnect();
    m_linkSource = nullptr;
}

bool IPropertyBase::beginLink(IPropertyBase* source, SignalFunction receiver)
{
    // With A following B, linking B to A visits A, then B, which is this, and refuses; linking a
    // property to itself fails at the first step.
    for (const IPropertyBase* p = source; p; p = p->getLinkSource()) {
        if (p == this) {
            qWarning("Vesk: property '%s' not linked to '%s': the link would close a cycle",
                     qPrintable(getName()), qPrintable(source->getName()));
            return false;
        }
    }
    // Attaching to m_link disconnects an earlier link, so a property follows one source at a time.
    source->connect(CSignalFunction(this, receiver), m_link);
    m_linkSource = source;
    return true;
}

} // namespace Vesk
