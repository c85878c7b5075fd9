#include "algorithms/CAlgorithmSave.h"

#include <QDir>

namespace Vesk {

CAlgorithmSave::CAlgorithmSave(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmSave::~CAlgorithmSave() = default;

void CAlgorithmSave::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createSecondNameProperty("merge_name",
                             bindPropertySetter<CAlgorithmSave, QString, &CAlgorithmSave::_setMergeEntityName>(this));
    m_savePath = createProperty<QString>(
        "save_path", QString(""),
        bindPropertySetter<CAlgorithmSave, QString, &CAlgorithmSave::_setSaveImagePath>(this));
    m_qualityType = createProperty<int>(
        "quality_type", 0, bindPropertySetter<CAlgorithmSave, int, &CAlgorithmSave::_setQualityType>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmSave::neededEntities() const
{
    return NeedSource;
}

bool CAlgorithmSave::process(const SEntities&)
{
    // The writers come here.
    return true;
}

QString CAlgorithmSave::missingSourceText() const
{
    return QStringLiteral("Can not execute save algorithm with none image source:%1");
}

bool CAlgorithmSave::_setMergeEntityName(IPropertyBase*, const QString&)
{
    return runAfterChange();
}

bool CAlgorithmSave::_setQualityType(IPropertyBase*, const int&)
{
    return runAfterChange();
}

void CAlgorithmSave::setMergeEntityName(QString name)
{
    if (m_secondName)
        m_secondName->setValue(name);
}

QString CAlgorithmSave::getMergeEntityName()
{
    return m_secondName ? m_secondName->getValue() : QString();
}

QString CAlgorithmSave::getSaveImagePath()
{
    return m_savePath ? m_savePath->getValue() : QString();
}

bool CAlgorithmSave::getContextObjectList(QVector<SContextObject>& list)
{
    list.clear();
    appendContextObject(list, SContextObject::Input, m_sourceName, QStringLiteral("input image entity"));
    appendContextObject(list, SContextObject::Input, m_secondName, QStringLiteral("Merge image entity"));
    return false;
}

bool CAlgorithmSave::_setSaveImagePath(IPropertyBase*, const QString& value)
{
    // Stored raw: the relative form is what project files and the run use.
    if (m_savePath)
        m_savePath->setRawValue(QDir::current().relativeFilePath(value));
    return runAfterChange();
}

void CAlgorithmSave::setSaveImagePath(QString path)
{
    if (m_savePath)
        m_savePath->setValue(path);
}

void CAlgorithmSave::setQualityType(ESaveQualityType quality)
{
    setQualityType(static_cast<int>(quality));
}

void CAlgorithmSave::setQualityType(int quality)
{
    if (m_qualityType)
        m_qualityType->setValue(quality);
}

CAlgorithmSave::ESaveQualityType CAlgorithmSave::getQualityType()
{
    return static_cast<ESaveQualityType>(m_qualityType ? m_qualityType->getValue() : 0);
}

void CAlgorithmSave::setIsTif16(bool tif16)
{
    m_tif16 = tif16;
}

void CAlgorithmSave::setLoadFileName(QString names)
{
    m_loadFileName = names;
}

void CAlgorithmSave::setIsSaveExif(bool save)
{
    m_saveExif = save;
}

} // namespace Vesk
