#pragma once

// The scene the processing nodes' tests share: a real engine with its object
// manager (ManagerScene), the probe "Next" that records the work chain, image
// entities by name, a node wired to them, and the log read by channel and
// level.

#include "ManagerFixture.h"

#include "scene/CImageEntity.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace ManagerTest {

struct NodeScene : ManagerScene {
    ProbeNode* next = nullptr;

    NodeScene() { next = probe("Next"); }

    CImageEntity* entity(const QString& name) { return dynamic_cast<CImageEntity*>(create("ImageEntity", name)); }

    // A node of `type` named `name` with its entity-name properties set from
    // `names` and "Next" after it in the work chain. Creating it runs
    // nothing.
    template <typename Node>
    Node* node(const QString& type, const QString& name,
               std::initializer_list<std::pair<const char*, const char*>> names)
    {
        PropertyValueMap values;
        for (const auto& property : names)
            values.insert(property.first, text(property.second));
        values.insert("post_work_object", text("Next"));
        return dynamic_cast<Node*>(create(type, name, nullptr, values));
    }

    // The texts logged on `number`, in order.
    QStringList channel(int number) const
    {
        QStringList lines;
        for (const LogRecorder::Line& l : log.lines)
            if (l.channel == number)
                lines << l.text;
        return lines;
    }
    // Lines of that text, level and channel.
    int count(const QString& line, int level, int channel) const
    {
        int n = 0;
        for (const LogRecorder::Line& l : log.lines)
            n += l.text == line && l.level == level && l.channel == channel ? 1 : 0;
        return n;
    }
    // Lines of that level and channel, whatever their text.
    int count(int level, int channel) const
    {
        int n = 0;
        for (const LogRecorder::Line& l : log.lines)
            n += l.level == level && l.channel == channel ? 1 : 0;
        return n;
    }
};

} // namespace ManagerTest
