#pragma once

// An adjustment panel over the recording client (installed as gVxClient) and
// the recording main window, with an image view of its own. The main
// window's startProcessing() is also written into the client's call list, so
// a test sees the busy state and the requests in one order.
#include "CAlgorithmWidget.h"
#include "CRenderViewWidget.h"
#include "RecordingMainWindow.h"
#include "RecordingVxClient.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

class AlgorithmPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.processingHandler = [this] { client.calls.append({QStringLiteral("startProcessing"), {}}); };
        view = std::make_unique<CRenderViewWidget>(nullptr, &window);
        panel = std::make_unique<CAlgorithmWidget>(nullptr, &window, view.get());
    }
    void TearDown() override
    {
        panel.reset();
        view.reset();
    }

    // A fresh picture: the LDR start state, then no calls recorded.
    void loadLdr()
    {
        panel->setupForLdrImage();
        forget();
    }
    void forget()
    {
        client.clearCalls();
        window.clearCalls();
    }

    // A user's drag of a slider to `value` and its release.
    static void drag(QSlider* slider, std::initializer_list<int> positions)
    {
        slider->setSliderDown(true);
        for (int p : positions)
            slider->setValue(p);
        slider->setSliderDown(false);
    }

    // The client's calls (and startProcessing) as short texts, for instance
    // "startProcessing", "setAlgorithmValue(9,0,1,0,0)", "setAlgorithmPoints(17,[0 1;1 0;1 1],1,0)" or
    // "setAlgorithmValues(23,[4500 549],1,1)".
    QStringList log() const
    {
        QStringList lines;
        for (const RecordedCall& call : client.calls) {
            QStringList args;
            for (const QVariant& a : call.args) {
                if (a.userType() == qMetaTypeId<QVector<QPoint>>()) {
                    QStringList points;
                    for (const QPoint& p : a.value<QVector<QPoint>>())
                        points << QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
                    args << QLatin1Char('[') + points.join(QLatin1Char(';')) + QLatin1Char(']');
                } else if (a.userType() == qMetaTypeId<QVector<int>>()) {
                    QStringList numbers;
                    for (int n : a.value<QVector<int>>())
                        numbers << QString::number(n);
                    args << QLatin1Char('[') + numbers.join(QLatin1Char(' ')) + QLatin1Char(']');
                } else if (a.userType() == QMetaType::Bool) {
                    args << QString::number(a.toBool() ? 1 : 0);
                } else {
                    args << a.toString();
                }
            }
            lines << (args.isEmpty() ? call.name
                                     : call.name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
        }
        return lines;
    }

    RecordingVxClient client;
    RecordingVxClient::GlobalClient global{&client};
    RecordingMainWindow window;
    std::unique_ptr<CRenderViewWidget> view;
    std::unique_ptr<CAlgorithmWidget> panel;
};
