#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// A screen: a name (the file name without ".png") and a function that builds
// the window with representative content and returns its picture (grab()).
struct Screen
{
    QString name;
    std::function<QImage()> render;
};

std::vector<Screen>& screens();

struct ScreenRegistration
{
    ScreenRegistration(const QString& name, std::function<QImage()> render)
    {
        screens().push_back({name, std::move(render)});
    }
};

// BRIVANE_SCREEN(mergeDialog, "merge_source_picker") { ...; return widget.grab().toImage(); }
#define BRIVANE_SCREEN(id, name)                                                   \
    static QImage brivaneScreen_##id();                                            \
    static const ScreenRegistration brivaneScreenRegistration_##id(name, brivaneScreen_##id); \
    static QImage brivaneScreen_##id()
