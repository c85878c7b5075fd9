// A project file holding one node of each pipeline type keeps every node's
// property values; plain members are not stored.

#include "ManagerFixture.h"

#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmSave.h"
#include "scene/CBuiltinFactories.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QVector4D>

using namespace ManagerTest;

namespace {

// A value for a property, different from its start value.
SPropertyValue changed(IPropertyBase* property, int seed)
{
    // The value is built from the property's own type tag. Seeds differ between properties, so
    // integers, vectors and strings that were swapped in the file would be noticed; seed 51 gives
    // the integer 151.
    switch (property->getType()) {
    case PT_INT:
        return SPropertyValue(PT_INT, CAny(100 + seed));
    case PT_BOOL:
        // A boolean cannot carry the seed, so each one simply becomes true.
        return SPropertyValue(PT_BOOL, CAny(true));
    case PT_VECTOR4:
        // The seed goes into x, and 30.5 has an exact binary form, so it comes back unchanged from
        // text.
        return SPropertyValue(PT_VECTOR4, CAny(QVector4D(seed, 2, 30.5f, 40)));
    default:
        // Quotes, the ampersand and angle brackets are characters a text format may have to
        // escape; a writer or reader that mishandles them changes the value.
        return SPropertyValue(PT_STRING, CAny(QString("entity %1 \"quoted\" & <more>").arg(seed)));
    }
}

// Tries one type after the other, since the pointer form of any_cast gives null on a mismatch.
// Values are compared as text, such as "51 2 30.5 40" for a vector. A type not handled here gives
// "?", which would hide a difference, so a new property type needs its own branch.
QString textOf(const CAny& value)
{
    if (const int* i = any_cast<int>(&value))
        return QString::number(*i);
    if (const bool* b = any_cast<bool>(&value))
        return *b ? "true" : "false";
    if (const QVector4D* v = any_cast<QVector4D>(&value))
        return QString("%1 %2 %3 %4").arg(v->x()).arg(v->y()).arg(v->z()).arg(v->w());
    if (const QString* s = any_cast<QString>(&value))
        return *s;
    return "?";
}

// The node's own properties (those after the base properties).
QStringList ownProperties(CBaseObject* node)
{
    QStringList names;
    bool own = false;
    for (IPropertyBase* property : node->getProperties()->getPropertyVector()) {
        if (own)
            names << property->getName();
        // The flag is raised after the name test, so last_error_msg itself is left out. This
        // relies on it being the last base property in the vector; without it the list would be
        // empty.
        own = own || property->getName() == "last_error_msg";
    }
    return names;
}

} // namespace

TEST(AlgorithmProjectFile, EveryNodeTypeKeepsItsValues)
{
    QMap<QString, QMap<QString, QString>> expected; // node name -> property -> value text
    // The folder and the expected values live outside the inner scope, because the reader needs
    // them after the writing scene is gone.
    QTemporaryDir dir;
    {
        ManagerScene writer;
        CBaseObject* pipeline = writer.create("Node", "Pipeline");
        for (int slot = BFS_ALGORITHM_GLOBAL_CONVERT_GRAY; slot < BFS_COUNT; ++slot) {
            const QString type = CBuiltinFactories::typeName(slot);
            PropertyValueMap values;
            values.insert("name", text(type + " node"));
            // The nodes are created switched off. This is also a stored value, checked through
            // canWork after loading.
            values.insert("enable_work", SPropertyValue(PT_BOOL, CAny(false)));
            CBaseObject* node = writer.manager->createObject(pipeline, type, values, false, false);
            ASSERT_NE(node, nullptr) << type.toStdString();
            // Stored raw, as a project reader does: no node runs here.
            PropertyValueMap own;
            // Each slot starts its own block of ten seeds: the first property of slot 5 gets 51,
            // the second 52.
            int seed = slot * 10;
            for (const QString& name : ownProperties(node))
                own.insert(name, changed(node->getProperty(name), ++seed));
            node->getProperties()->initValueMap(own);
            // The expected text is read back from the node, so any adjustment the property makes
            // to a value is already included.
            for (const QString& name : ownProperties(node))
                expected[node->getName()][name] = textOf(node->getProperty(name)->getAnyValue());
        }
        // Plain members stay out of the file.
        auto* curve = dynamic_cast<CAlgorithmCurve*>(writer.manager->findObject("AlgorithmCurve node", 0));
        auto* merge = dynamic_cast<CAlgorithmMerge*>(writer.manager->findObject("AlgorithmMerge node", 0));
        auto* save = dynamic_cast<CAlgorithmSave*>(writer.manager->findObject("AlgorithmSaveImage node", 0));
        ASSERT_TRUE(curve && merge && save);
        // These three values differ from what a fresh node has, so finding the start values after
        // loading shows that the file did not carry them.
        curve->setCurveValue(QPolygon({QPoint(0, 9), QPoint(9, 0), QPoint(9, 9)}));
        merge->setAlignment(true);
        save->setIsTif16(true);

        SProjectOptions& options = *writer.manager->getProjectOptions();
        options.projectDirectory = dir.path();
        options.projectName = "nodes";
        ASSERT_TRUE(writer.manager->saveScene(false));
    }
    // Entries are made per property and keyed by node name, so a node without properties of its
    // own, or with a repeated name, would lower this count. A new node type has to raise it.
    ASSERT_EQ(expected.size(), 24);

    ManagerScene reader;
    ASSERT_EQ(reader.manager->loadScene(QDir(dir.path()).filePath("nodes.vesk"), false), 1);
    for (auto node = expected.cbegin(); node != expected.cend(); ++node) {
        SCOPED_TRACE(node.key().toStdString());
        CBaseObject* loaded = reader.manager->findObject(node.key(), 0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getParent(), reader.manager->findObject("Pipeline", 0));
        EXPECT_FALSE(loaded->canWork());
        for (auto value = node.value().cbegin(); value != node.value().cend(); ++value) {
            IPropertyBase* property = loaded->getProperty(value.key());
            ASSERT_NE(property, nullptr) << value.key().toStdString();
            EXPECT_EQ(textOf(property->getAnyValue()), value.value()) << value.key().toStdString();
        }
    }
    auto* curve = dynamic_cast<CAlgorithmCurve*>(reader.manager->findObject("AlgorithmCurve node", 0));
    auto* merge = dynamic_cast<CAlgorithmMerge*>(reader.manager->findObject("AlgorithmMerge node", 0));
    auto* save = dynamic_cast<CAlgorithmSave*>(reader.manager->findObject("AlgorithmSaveImage node", 0));
    ASSERT_TRUE(curve && merge && save);
    // The corners at 1 are the start curve of a new node, not the polygon with corners at 9 set
    // before saving.
    EXPECT_EQ(curve->getCurveValue(), QPolygon({QPoint(0, 1), QPoint(1, 0), QPoint(1, 1)}));
    EXPECT_FALSE(merge->isAlignment());
    EXPECT_FALSE(save->isTif16());
}
