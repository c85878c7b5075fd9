// The image view painting a 1600 x 1000 view of a 6000 x 4000 working
// picture at the fit zoom, 50, 100 and 200 %, with and without the small
// preview (1024 x 683) under a dragged region, and the cost of taking a
// rendered region (setPreviewImage with composing) and of a press (which
// turns the small preview). Prints min and median of each, in ms. Run
// offscreen:  QT_QPA_PLATFORM=offscreen build/release/bin/bench_view
#include "BrivaneResources.h"
#include "CRenderViewWidget.h"
#include "StillMainWindow.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A 24-bit picture as the client delivers it: a smooth gradient.
QImage rendered(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar(x * 255 / std::max(1, w));
            line[3 * x + 1] = uchar(y * 255 / std::max(1, h));
            line[3 * x + 2] = uchar((x + y) & 255);
        }
    }
    return img;
}

void report(const char* what, int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    work(); // warm up
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s min %7.3f ms   median %7.3f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    initBrivaneResources();
    StillMainWindow services;
    CRenderViewWidget view(nullptr, &services);
    view.resize(1600, 1000);
    view.show();
    QApplication::processEvents();
    view.setImageInfo(0, 6000, 4000, 2, 1.0);
    view.clearImages(true);
    const QImage preview = rendered(1024, 683);
    QImage target(1600, 1000, QImage::Format_RGB32);
    const int runs = 40;

    const double fit = view.fitZoomFactor();
    const struct {
        const char* name;
        double zoom;
    } levels[] = {{"fit", fit}, {"50 %", 0.5}, {"100 %", 1.0}, {"200 %", 2.0}};
    for (const auto& level : levels) {
        view.setZoom(level.zoom, 1);
        const QSizeF display = view.displaySize();
        const QImage answer = rendered(int(std::lround(display.width())), int(std::lround(display.height())));
        char name[96];
        std::snprintf(name, sizeof name, "setPreviewImage %s (%dx%d)", level.name, answer.width(), answer.height());
        report(name, runs, [&] { view.setPreviewImage(answer, true); });
        view.centerImage();
        std::snprintf(name, sizeof name, "paint %s", level.name);
        report(name, runs, [&] { view.render(&target); });
        if (view.regionMode()) {
            view.setSmallPreview(preview);
            mouse(&view, QEvent::MouseButtonPress, QPoint(800, 500), Qt::LeftButton);
            mouse(&view, QEvent::MouseMove, QPoint(780, 490), Qt::LeftButton);
            std::snprintf(name, sizeof name, "paint %s, small preview under a drag", level.name);
            report(name, runs, [&] { view.render(&target); });
            mouse(&view, QEvent::MouseButtonRelease, QPoint(780, 490), Qt::NoButton);
        }
    }
    // A press turns the small preview to the view's rotation.
    view.setRotationValue(90);
    view.setSmallPreview(preview);
    report("press (small preview turned by 90)", runs, [&] {
        mouse(&view, QEvent::MouseButtonPress, QPoint(800, 500), Qt::LeftButton);
        mouse(&view, QEvent::MouseButtonRelease, QPoint(800, 500), Qt::NoButton);
    });
    // Composing: a region dragged past the left edge at 100 %.
    view.setRotationValue(0);
    view.setZoom(1.0, 1);
    mouse(&view, QEvent::MouseButtonPress, QPoint(100, 500), Qt::LeftButton);
    for (int x = 400; x <= 3100; x += 300)
        mouse(&view, QEvent::MouseMove, QPoint(x, 500), Qt::LeftButton);
    mouse(&view, QEvent::MouseButtonRelease, QPoint(3100, 500), Qt::NoButton);
    const QSizeF extent = view.panExtent();
    const QImage partial = rendered(int(extent.width()), int(extent.height()));
    char name[96];
    std::snprintf(name, sizeof name, "setPreviewImage composing (%dx%d on %gx%g)", partial.width(), partial.height(),
                  view.displaySize().width(), view.displaySize().height());
    report(name, runs, [&] { view.setPreviewImage(partial, true); });
    return 0;
}
