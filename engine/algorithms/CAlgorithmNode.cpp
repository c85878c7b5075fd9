/*
 * Runs a pipeline node and reports its failures. A changed entity name reaches a handler, which
 * calls work(); work() looks the named entities up, lets the derived class process them and then
 * continues the chain. m_running spans all of this, so a chain that leads back to the node stops
 * there. Failures go into the last error and the log, not to whoever changed the property.
 */
#include "algorithms/CAlgorithmNode.h"

#include "core/CBaseObjectFactory.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QCoreApplication>

namespace Vesk {

namespace {

const QString DefaultMissingSourceText = QStringLiteral("Can not execute algorithm with none image source:%1");

// Clears a flag on every way out of a run.
class RunGuard {
public:
    explicit RunGuard(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    // Sets false rather than an earlier value, so a guard may only be made while the flag is
    // false; a nested one would clear it too early. work() tests the flag first for this reason.
    ~RunGuard() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

CAlgorithmNode::CAlgorithmNode(CBase* base, CBaseObjectFactory* factory)
    : CNode(base, factory)
{
}

CAlgorithmNode::~CAlgorithmNode() = default;

void CAlgorithmNode::work(bool flag)
{
    if (!canWork())
        return;
    if (m_running || isWorkRunning()) {
        // A handler or a chain came back while this node runs; running it
        // again inside itself could never end.
        logWarning(
            QStringLiteral("Work chain came back to %1 while its work was running; stopped there").arg(getName()));
        return;
    }
    // Lives until work() returns, so it covers the chain started by CNode::work() and is also
    // released when process() throws.
    RunGuard guard(m_running);

    // Code and message describe the last run only.
    setLastError(AE_NONE, QString());

    // Looked up by name on each run: the node keeps no entity pointer between runs that could go
    // stale.
    SEntities entities;
    entities.source = findEntity(m_sourceName);
    entities.target = findEntity(m_targetName);
    entities.second = findEntity(m_secondName);
    const int need = neededEntities();
    // Each need is one bit. NeedSource | NeedTarget is 1 | 2 = 3, and 3 & NeedSecond (4) is 0, so
    // a null second entity does not stop such a node.
    const bool complete = (!(need & NeedSource) || entities.source) && (!(need & NeedTarget) || entities.target)
        && (!(need & NeedSecond) || entities.second);

    // A missing entity is a silent pass-through: scenes name "NONE" where a
    // node is not wired.
    bool runChain = true;
    if (complete)
        runChain = process(entities);
    if (runChain)
        CNode::work(flag);
}

bool CAlgorithmNode::load(bool flag)
{
    if (isLoaded())
        return true;
    return CNode::load(flag);
}

bool CAlgorithmNode::unload()
{
    return CNode::unload();
}

void CAlgorithmNode::prepareBeforePresentProperties() { }

bool CAlgorithmNode::getContextObjectList(QVector<SContextObject>& list)
{
    // Emptied first, so the caller gets at most the two entries added here and none from an
    // earlier call.
    list.clear();
    appendContextObject(list, SContextObject::Output, m_targetName, QStringLiteral("output image entity"));
    appendContextObject(list, SContextObject::Input, m_sourceName, QStringLiteral("input image entity"));
    return false;
}

void CAlgorithmNode::appendContextObject(QVector<SContextObject>& list, int kind,
                                         const TProperty<QString>* nameProperty, const QString& text) const
{
    if (!nameProperty || !m_objectManager)
        return;
    if (CBaseObject* object
        = m_objectManager->findObject(nameProperty->getValue(), CBaseObjectFactory::ImageEntityObjectType))
        list.append(SContextObject(kind, object, text));
}

// Until createProperties() has made the property, the name is dropped without a message.
// Afterwards setValue() leads to the handler bound in createSourceNameProperty(), and so to
// work().
void CAlgorithmNode::setSourceEntityName(QString name)
{
    if (m_sourceName)
        m_sourceName->setValue(name);
}

QString CAlgorithmNode::getSourceEntityName()
{
    return m_sourceName ? m_sourceName->getValue() : QString();
}

void CAlgorithmNode::setTargetEntityName(QString name)
{
    if (m_targetName)
        m_targetName->setValue(name);
}

QString CAlgorithmNode::getTargetEntityName()
{
    return m_targetName ? m_targetName->getValue() : QString();
}

// With this default, process() is called even when all three entity pointers are null, so a node
// that keeps it cannot rely on them.
int CAlgorithmNode::neededEntities() const
{
    return NeedNone;
}

bool CAlgorithmNode::process(const SEntities&)
{
    return true;
}

QString CAlgorithmNode::missingSourceText() const
{
    return DefaultMissingSourceText;
}

const char* CAlgorithmNode::mismatchText() const
{
    return nullptr;
}

TProperty<QString>* CAlgorithmNode::createSourceNameProperty()
{
    const auto setter = bindPropertySetter<CAlgorithmNode, QString, &CAlgorithmNode::_setSourceEntityName>(this);
    m_sourceName = createProperty<QString>("source_name", QString(""), setter);
    return m_sourceName;
}

TProperty<QString>* CAlgorithmNode::createTargetNameProperty()
{
    const auto setter = bindPropertySetter<CAlgorithmNode, QString, &CAlgorithmNode::_setTargetEntityName>(this);
    m_targetName = createProperty<QString>("target_name", QString(""), setter);
    return m_targetName;
}

// The property's name and handler differ between nodes, so the caller supplies both; work() still
// finds the entity through m_secondName.
TProperty<QString>* CAlgorithmNode::createSecondNameProperty(const char* name, const TPropertySetter<QString>& setter)
{
    m_secondName = createProperty<QString>(name, QString(""), setter);
    return m_secondName;
}

// The value is ignored because work() reads the name from the property itself.
bool CAlgorithmNode::_setSourceEntityName(IPropertyBase*, const QString&)
{
    return runAfterChange();
}

bool CAlgorithmNode::_setTargetEntityName(IPropertyBase*, const QString&)
{
    return runAfterChange();
}

// Accepts the change whatever the run did: a failed run shows in the last error, and the new value
// stays.
bool CAlgorithmNode::runAfterChange()
{
    work(true);
    return true;
}

CImageEntity* CAlgorithmNode::findEntity(const TProperty<QString>* nameProperty) const
{
    if (!nameProperty || !m_objectManager)
        return nullptr;
    // The cast turns an object of another class into null and passes a null result through, so
    // callers need a single null check.
    return dynamic_cast<CImageEntity*>(
        m_objectManager->findObject(nameProperty->getValue(), CBaseObjectFactory::ImageEntityObjectType));
}

void CAlgorithmNode::reportFailure(int code, const QString& message)
{
    setLastError(code, message);
    if (CLog* log = getBase() ? getBase()->getLog() : nullptr) {
        QString stored;
        // Read back instead of reusing `message`, so the log shows the text as setLastError()
        // stored it.
        getLastError(&stored);
        log->logMessage(stored, LML_ROUTINE, 0, QString());
    }
}

void CAlgorithmNode::reportMissingImage(const QString& text, const QString& entityName)
{
    reportFailure(AE_MISSING_IMAGE, text.arg(entityName));
}

// For an entity named "photo" the default text becomes "Can not execute algorithm with none image
// source:photo".
void CAlgorithmNode::reportMissingSource()
{
    reportMissingImage(missingSourceText(), getSourceEntityName());
}

void CAlgorithmNode::logSizeMismatch() const
{
    const char* text = mismatchText();
    if (!text)
        return;
    if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
        log->logMessage(QCoreApplication::translate("Algorithm", text), LML_WARNING, 0, QString());
}

// Width and height alone decide whether the present picture is kept; depth and channels count only
// for a new one. With a 640 x 480 source, a 640 x 480 target stays as it is, while an 800 x 600
// one is logged and re-created.
bool CAlgorithmNode::prepareTarget(CImageEntity* source, CImageEntity* target, int depth, int channels)
{
    const cv::Mat* picture = source ? source->getImage(0) : nullptr;
    // This exit sets no error code, so a caller that wants a missing picture reported has to do so
    // itself.
    if (!picture || !target)
        return false;
    const cv::Mat* current = target->getImage(0);
    const bool sameSize = current && current->cols == picture->cols && current->rows == picture->rows;
    if (sameSize)
        return true;
    // A target without a picture is the normal first run and is not logged as a mismatch.
    if (current)
        logSizeMismatch();
    if (target->createImage(picture->cols, picture->rows, depth, channels, 0))
        return true;
    // An entity keeps its pictures of one size: the first one of several
    // cannot change size alone.
    if (target->getImageCount() > 1) {
        reportFailure(AE_UNUSABLE_IMAGE, QStringLiteral("Can not resize the first of several images of %1 to %2 x %3")
                                             .arg(target->getName())
                                             .arg(picture->cols)
                                             .arg(picture->rows));
    } else {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not create the target image %1 of %2 x %3")
                                            .arg(target->getName())
                                            .arg(picture->cols)
                                            .arg(picture->rows));
    }
    return false;
}

bool CAlgorithmNode::prepareTarget(CImageEntity* source, CImageEntity* target)
{
    // Checked here as well, because the arguments of the call below already dereference the
    // source.
    if (!source)
        return false;
    return prepareTarget(source, target, source->getDepth(), source->getChannelCount());
}

} // namespace Vesk
