// The crop view on a 6000 x 4000 picture: a paint at the fit level, at 2.0
// and turned by 3 degrees; a plain cut, its undo and redo beside a plain
// QImage::copy of the same box; a straightened cut. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/release/bin/bench_cutview
#include "CCutView.h"
#include "CutViewHost.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures CCutView through its public calls with Google Benchmark. Each view benchmark builds its
// own Fixture, which shows a host window, loads the shared picture, empties the history and paints
// once, so setup stays outside the measured loop. The cutting cases move the view back to its
// starting state while the clock is paused, because a cut, undo or redo changes the state that the
// next pass needs. The host only supplies the minimum size and the two line edits.
class Host : public QWidget, public CutViewHost {
public:
    Host()
    {
        resize(600, 480);
        w = new QLineEdit(this);
        h = new QLineEdit(this);
    }
    QSize minViewSize() const override { return QSize(174, 106); }
    QLineEdit* widthEdit() const override { return w; }
    QLineEdit* heightEdit() const override { return h; }
    QLineEdit* w;
    QLineEdit* h;
};

// Gradients in red and green with a fine pattern in blue: the pixel at x 3000, y 1000 gets red
// 127, green 63 and blue 80.
QImage picture()
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb(x * 255 / 6000, y * 255 / 4000, (x ^ y) & 255);
    }
    return img;
}

struct Fixture {
    // The host is declared before the view, so its line edits exist when the view's constructor
    // receives its address.
    Fixture() : view(new CCutView(&host))
    {
        host.show();
        QApplication::processEvents();
        view->setImage(source, 0, 0);
        view->clearHistory();
        view->repaint();
    }
    // The box of the plain cut: 5000 x 3000 from the picture's corner.
    void chooseBox()
    {
        view->repaint();
        view->onCutWidthChange(5000, false);
        view->onCutHeightChange(3000, false);
        view->repaint();
    }
    static const QImage source;
    Host host;
    CCutView* view;
};
// Built once and shared by all fixtures; at 4 bytes a pixel it takes 96 MB.
const QImage Fixture::source = picture();

void BM_PaintFit(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        f.view->repaint();
}

void BM_PaintZoom2(benchmark::State& state)
{
    Fixture f;
    while (f.view->zoomLevelIndex() < f.view->zoomLevelList().size() - 1)
        f.view->onZoomIn();
    for (auto _ : state)
        f.view->repaint();
}

void BM_PaintTurned3(benchmark::State& state)
{
    Fixture f;
    f.view->onRotate(3);
    for (auto _ : state)
        f.view->repaint();
}

void BM_CopyBox(benchmark::State& state)
{
    for (auto _ : state) {
        // The destruction of the piece at the end of the pass is timed too.
        QImage piece = Fixture::source.copy(0, 0, 5000, 3000);
        benchmark::DoNotOptimize(piece.constBits());
    }
}

void BM_Cut(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        // The first pass has nothing to undo, since the fixture cleared the history; later passes
        // take back the previous cut.
        if (f.view->hasUndo())
            f.view->onUndo();
        f.chooseBox();
        state.ResumeTiming();
        f.view->onCut();
    }
}

// Undo from a second cut rebuilds the 5000 x 3000 picture of the first.
void BM_Undo(benchmark::State& state)
{
    Fixture f;
    f.chooseBox();
    f.view->onCut();
    f.view->repaint();
    f.view->onCutWidthChange(4000, false);
    f.view->onCutHeightChange(2500, false);
    f.view->repaint();
    f.view->onCut();
    // Each pass starts at the 4000 x 2500 result, and the untimed redo returns there.
    for (auto _ : state) {
        f.view->onUndo();
        state.PauseTiming();
        f.view->onRedo();
        state.ResumeTiming();
    }
}

// Redo rebuilds the 5000 x 3000 picture of the first cut.
void BM_Redo(benchmark::State& state)
{
    Fixture f;
    f.chooseBox();
    f.view->onCut();
    f.view->onUndo();
    for (auto _ : state) {
        f.view->onRedo();
        state.PauseTiming();
        f.view->onUndo();
        state.ResumeTiming();
    }
}

void BM_StraightenedCut(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        if (f.view->hasUndo())
            f.view->onUndo();
        // The turn is set anew after the undo, outside the measured time.
        f.view->onRotate(3);
        state.ResumeTiming();
        f.view->onCut();
    }
}

} // namespace

BENCHMARK(BM_PaintFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintZoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintTurned3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightenedCut)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, as their fixtures create widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
